-- The local backend's database, as numbered migrations. A data folder records
-- the last version it applied (PRAGMA user_version) and gets every later one on
-- start, so an old folder opens. Never edit a published version: add a new one.
-- Adding a column later is one line under a new header, for example:
--   -- version 2
--   ALTER TABLE customers ADD COLUMN vat_number text;
--
-- Declared types name the column's kind for the REST layer: uuid, text, integer,
-- real, boolean, jsonb, timestamptz (UTC ISO-8601 text with milliseconds and Z)
-- and date (year-month-day text). gen_random_uuid() and now() are functions the
-- backend registers on its connection. From version 8 on, a uuid, timestamptz
-- or date column is declared "uuid text", "timestamptz text" or "date text",
-- which SQLite compares as text; a column added later is declared so too:
--   ALTER TABLE invoices ADD COLUMN paid_at timestamptz text;
-- Which rows a session may see is decided in row_security.cpp; a table that has
-- no rule there is not served at all.

-- version 1
CREATE TABLE customers (
  id uuid PRIMARY KEY NOT NULL DEFAULT (gen_random_uuid()),
  user_id uuid NOT NULL,
  name text,
  email text,
  phone text,
  notes text,
  is_company boolean DEFAULT 0,
  company_id uuid,
  address_line1 text,
  address_line2 text,
  city text,
  state_province text,
  postal_code text,
  country text,
  website text,
  secondary_email text,
  secondary_phone text,
  birthday date,
  tags text,
  source text,
  created_at timestamptz NOT NULL DEFAULT (now()),
  updated_at timestamptz NOT NULL DEFAULT (now())
);
CREATE INDEX customers_user_id ON customers (user_id);

CREATE TABLE conversations (
  id uuid PRIMARY KEY NOT NULL DEFAULT (gen_random_uuid()),
  user_id uuid NOT NULL,
  customer_id uuid,
  customer_name text,
  customer_email text,
  customer_phone text,
  subject text,
  last_message text,
  last_message_at timestamptz DEFAULT (now()),
  status text DEFAULT 'active',
  created_at timestamptz NOT NULL DEFAULT (now()),
  updated_at timestamptz NOT NULL DEFAULT (now())
);
CREATE INDEX conversations_user_id ON conversations (user_id);

CREATE TABLE messages (
  id uuid PRIMARY KEY NOT NULL DEFAULT (gen_random_uuid()),
  conversation_id uuid NOT NULL REFERENCES conversations (id) ON DELETE CASCADE,
  sender text NOT NULL,
  content text,
  ai_generated boolean DEFAULT 0,
  approved boolean DEFAULT 0,
  sent boolean DEFAULT 0,
  created_at timestamptz NOT NULL DEFAULT (now()),
  updated_at timestamptz NOT NULL DEFAULT (now())
);
CREATE INDEX messages_conversation_id ON messages (conversation_id);

CREATE TABLE ai_drafts (
  id uuid PRIMARY KEY NOT NULL DEFAULT (gen_random_uuid()),
  conversation_id uuid NOT NULL REFERENCES conversations (id) ON DELETE CASCADE,
  draft_text text,
  created_at timestamptz NOT NULL DEFAULT (now()),
  updated_at timestamptz NOT NULL DEFAULT (now())
);
CREATE INDEX ai_drafts_conversation_id ON ai_drafts (conversation_id);

CREATE TABLE invoices (
  id uuid PRIMARY KEY NOT NULL DEFAULT (gen_random_uuid()),
  user_id uuid NOT NULL,
  customer_id uuid,
  customer_name text,
  customer_email text,
  invoice_number text,
  status text DEFAULT 'draft',
  issue_date date,
  due_date date,
  notes text,
  tax_rate real,
  discount real,
  created_at timestamptz NOT NULL DEFAULT (now()),
  updated_at timestamptz NOT NULL DEFAULT (now()),
  UNIQUE (user_id, invoice_number)
);

CREATE TABLE invoice_items (
  id uuid PRIMARY KEY NOT NULL DEFAULT (gen_random_uuid()),
  invoice_id uuid NOT NULL REFERENCES invoices (id) ON DELETE CASCADE,
  description text,
  quantity real,
  unit_price real,
  created_at timestamptz NOT NULL DEFAULT (now()),
  updated_at timestamptz NOT NULL DEFAULT (now())
);
CREATE INDEX invoice_items_invoice_id ON invoice_items (invoice_id);

CREATE TABLE appointments (
  id uuid PRIMARY KEY NOT NULL DEFAULT (gen_random_uuid()),
  user_id uuid NOT NULL,
  customer_id uuid,
  customer_name text,
  title text,
  description text,
  start_time timestamptz,
  end_time timestamptz,
  conversation_id uuid,
  status text DEFAULT 'scheduled',
  entry_type text DEFAULT 'appointment',
  custom_label text,
  location text,
  duration_minutes integer,
  expected_outcome text,
  meeting_platform text,
  meeting_link text,
  created_at timestamptz NOT NULL DEFAULT (now()),
  updated_at timestamptz NOT NULL DEFAULT (now())
);
CREATE INDEX appointments_user_id ON appointments (user_id);

CREATE TABLE social_posts (
  id uuid PRIMARY KEY NOT NULL DEFAULT (gen_random_uuid()),
  user_id uuid NOT NULL,
  platform text,
  topic text,
  content text,
  hashtags text,
  image_url text,
  media_urls jsonb,
  scheduled_for timestamptz,
  status text DEFAULT 'draft',
  fb_post_id text,
  ig_post_id text,
  scheduled_fb_page_id text,
  scheduled_ig_page_id text,
  post_error text,
  impressions integer,
  reach integer,
  reactions integer,
  comments integer,
  shares integer,
  insights_fetched_at timestamptz,
  created_at timestamptz NOT NULL DEFAULT (now()),
  updated_at timestamptz NOT NULL DEFAULT (now())
);
CREATE INDEX social_posts_user_id ON social_posts (user_id);

CREATE TABLE social_accounts (
  id uuid PRIMARY KEY NOT NULL DEFAULT (gen_random_uuid()),
  user_id uuid NOT NULL,
  platform text,
  account_name text,
  page_id text,
  ig_user_id text,
  created_at timestamptz NOT NULL DEFAULT (now()),
  updated_at timestamptz NOT NULL DEFAULT (now())
);

CREATE TABLE profiles (
  id uuid PRIMARY KEY NOT NULL,
  first_name text,
  last_name text,
  business_name text,
  business_domain_email text,
  theme_name text,
  created_at timestamptz NOT NULL DEFAULT (now()),
  updated_at timestamptz NOT NULL DEFAULT (now())
);

CREATE TABLE team_members (
  id uuid PRIMARY KEY NOT NULL DEFAULT (gen_random_uuid()),
  owner_user_id uuid NOT NULL,
  member_email text,
  member_user_id uuid,
  role text DEFAULT 'member',
  status text DEFAULT 'pending',
  invited_at timestamptz DEFAULT (now()),
  accepted_at timestamptz,
  created_at timestamptz NOT NULL DEFAULT (now()),
  updated_at timestamptz NOT NULL DEFAULT (now())
);

CREATE TABLE gmail_tokens (
  id uuid PRIMARY KEY NOT NULL DEFAULT (gen_random_uuid()),
  user_id uuid NOT NULL UNIQUE,
  email_address text,
  created_at timestamptz NOT NULL DEFAULT (now()),
  updated_at timestamptz NOT NULL DEFAULT (now())
);

CREATE TABLE gmail_threads (
  id text PRIMARY KEY NOT NULL DEFAULT (gen_random_uuid()),
  user_id uuid NOT NULL,
  subject text,
  snippet text,
  from_email text,
  to_email text,
  received_at timestamptz,
  is_read boolean DEFAULT 0,
  created_at timestamptz NOT NULL DEFAULT (now()),
  updated_at timestamptz NOT NULL DEFAULT (now())
);

CREATE TABLE domain_mail_accounts (
  id uuid PRIMARY KEY NOT NULL DEFAULT (gen_random_uuid()),
  user_id uuid NOT NULL UNIQUE,
  email_address text,
  created_at timestamptz NOT NULL DEFAULT (now()),
  updated_at timestamptz NOT NULL DEFAULT (now())
);

CREATE TABLE app_versions (
  id uuid PRIMARY KEY NOT NULL DEFAULT (gen_random_uuid()),
  platform text NOT NULL,
  version text NOT NULL,
  download_url text,
  force_update boolean DEFAULT 0,
  created_at timestamptz NOT NULL DEFAULT (now()),
  updated_at timestamptz NOT NULL DEFAULT (now())
);

CREATE TABLE oauth_debug_logs (
  id uuid PRIMARY KEY NOT NULL DEFAULT (gen_random_uuid()),
  user_id uuid NOT NULL,
  log text,
  pages_found integer,
  created_at timestamptz NOT NULL DEFAULT (now()),
  updated_at timestamptz NOT NULL DEFAULT (now())
);

-- The backend's own tables; never served over REST.
CREATE TABLE auth_users (
  id uuid PRIMARY KEY NOT NULL,
  email text NOT NULL UNIQUE,
  encrypted_password text NOT NULL,
  app_metadata jsonb NOT NULL,
  user_metadata jsonb NOT NULL,
  email_confirmed_at timestamptz,
  last_sign_in_at timestamptz,
  recovery_sent_at timestamptz,
  created_at timestamptz NOT NULL,
  updated_at timestamptz NOT NULL
);

CREATE TABLE auth_sessions (
  id uuid PRIMARY KEY NOT NULL,
  user_id uuid NOT NULL REFERENCES auth_users (id) ON DELETE CASCADE,
  created_at timestamptz NOT NULL
);

-- Only a hash of each refresh token is kept.
CREATE TABLE auth_refresh_tokens (
  token_hash text PRIMARY KEY NOT NULL,
  session_id uuid NOT NULL REFERENCES auth_sessions (id) ON DELETE CASCADE,
  revoked boolean NOT NULL DEFAULT 0,
  created_at timestamptz NOT NULL
);

CREATE TABLE auth_flow_states (
  auth_code_hash text PRIMARY KEY NOT NULL,
  user_id uuid NOT NULL REFERENCES auth_users (id) ON DELETE CASCADE,
  code_challenge text NOT NULL,
  code_challenge_method text NOT NULL,
  flow_type text NOT NULL,
  created_at timestamptz NOT NULL
);

CREATE TABLE storage_objects (
  id uuid PRIMARY KEY NOT NULL,
  bucket_id text NOT NULL,
  name text NOT NULL,
  owner uuid,
  content_type text,
  cache_control text,
  size integer NOT NULL,
  created_at timestamptz NOT NULL,
  updated_at timestamptz NOT NULL,
  UNIQUE (bucket_id, name)
);

-- version 2
-- Gmail sign-in, kept by the backend alone (never served over REST). A state
-- handed out for one sign-in, until the callback uses it or it expires:
CREATE TABLE gmail_oauth_states (
  nonce text PRIMARY KEY NOT NULL,
  user_id uuid NOT NULL REFERENCES auth_users (id) ON DELETE CASCADE,
  expires_at timestamptz NOT NULL,
  created_at timestamptz NOT NULL
);

-- The Google tokens of a connected account; the user's gmail_tokens row is
-- the part the application may read, and deleting it deletes these.
CREATE TABLE gmail_oauth_grants (
  user_id uuid PRIMARY KEY NOT NULL REFERENCES gmail_tokens (user_id) ON DELETE CASCADE,
  access_token text NOT NULL,
  refresh_token text,
  expires_at timestamptz NOT NULL,
  updated_at timestamptz NOT NULL
);

-- version 3
-- Every read of an owned table filters on its owner column.
CREATE INDEX social_accounts_user_id ON social_accounts (user_id);
CREATE INDEX gmail_threads_user_id ON gmail_threads (user_id);
CREATE INDEX oauth_debug_logs_user_id ON oauth_debug_logs (user_id);
CREATE INDEX team_members_owner_user_id ON team_members (owner_user_id);

-- version 4
-- The own-domain mailbox of a connected domain_mail_accounts row: its servers
-- and its password, sealed with the key beside the JWT secret. Kept by the
-- backend alone (never served over REST); deleting the row deletes it.
CREATE TABLE domain_mail_secrets (
  user_id uuid PRIMARY KEY NOT NULL REFERENCES domain_mail_accounts (user_id) ON DELETE CASCADE,
  display_name text,
  imap_host text NOT NULL,
  imap_port integer NOT NULL,
  smtp_host text NOT NULL,
  smtp_port integer NOT NULL,
  imap_implicit_tls boolean NOT NULL,
  smtp_implicit_tls boolean NOT NULL,
  password_sealed text NOT NULL,
  updated_at timestamptz NOT NULL
);

-- version 5

-- How each session was signed in: a password change asks for the current
-- password unless the session came from a recovery link.
ALTER TABLE auth_sessions ADD COLUMN amr_method text NOT NULL DEFAULT 'password';

-- One open invitation per address and owner; a removed row does not count.
CREATE UNIQUE INDEX team_members_owner_member_email ON team_members (owner_user_id, member_email)
  WHERE status IS NOT 'removed';

-- version 6
-- The live lists read one owner's rows in one order; an index on the owner
-- and that order hands them over sorted, where a sort of a long list would
-- spill to a temporary file. Each takes the place of the owner's own index.
CREATE INDEX customers_user_id_name ON customers (user_id, name);
DROP INDEX customers_user_id;
CREATE INDEX conversations_user_id_last_message_at ON conversations (user_id, last_message_at DESC);
DROP INDEX conversations_user_id;
CREATE INDEX messages_conversation_id_created_at ON messages (conversation_id, created_at);
DROP INDEX messages_conversation_id;
CREATE INDEX invoices_user_id_created_at ON invoices (user_id, created_at DESC);
CREATE INDEX appointments_user_id_start_time ON appointments (user_id, start_time);
DROP INDEX appointments_user_id;
CREATE INDEX social_posts_user_id_created_at ON social_posts (user_id, created_at DESC);
DROP INDEX social_posts_user_id;

-- version 7
-- The update prompt hands a version's download address to the browser: only
-- an https one, as the administrator's card asks, so that no installer comes
-- over a connection that could swap it.
CREATE TRIGGER app_versions_download_url_https_insert BEFORE INSERT ON app_versions
  WHEN NEW.download_url IS NOT NULL AND (lower(substr(NEW.download_url, 1, 8)) IS NOT 'https://' OR length(NEW.download_url) <= 8)
  BEGIN SELECT RAISE(ABORT, 'app_versions_download_url_https'); END;
CREATE TRIGGER app_versions_download_url_https_update BEFORE UPDATE OF download_url ON app_versions
  WHEN NEW.download_url IS NOT NULL AND (lower(substr(NEW.download_url, 1, 8)) IS NOT 'https://' OR length(NEW.download_url) <= 8)
  BEGIN SELECT RAISE(ABORT, 'app_versions_download_url_https'); END;

-- version 8
-- Every uuid, timestamptz and date column of the tables above is declared
-- "<kind> text" in place (database.cpp, declareKeysAsText): they hold only
-- text, and a comparison with a page's cursor or a filter no longer tries to
-- read both sides as numbers first.

-- version 9
-- The analytics read the owner's invoices by issue date: without an index in
-- that order every page of a long history sorted all of them again.
CREATE INDEX invoices_user_id_issue_date ON invoices (user_id, issue_date);

-- version 10
-- An item's row rule looks its invoice up by key and compares the owner:
-- with the owner beside the key in an index of its own the look-up ends in
-- that index, one search fewer for every item a read passes. Unique, as
-- the key alone is: SQLite only prefers it to the key's own index so.
CREATE UNIQUE INDEX invoices_id_user_id ON invoices (id, user_id);
