#pragma once

namespace vormeld::localbackend {

class FunctionsApi;

// The social server functions of the local backend. It has no AI model and no
// way to Facebook, so beyond checking the caller and the request they answer an
// `error` saying so, and change nothing; tests install handlers of their own.
// - generate_social_post: a post is the fixed text below with empty hashtags;
//   hashtags alone (`hashtagsOnly`) answer 501.
// - post_to_social: 401 without a user, 400 without `post_id` or `platforms`,
//   404 for a post the caller cannot see, else 501.
// - meta_oauth "get_oauth_url": 401 without a user, 403 when `user_id` is not
//   the caller, else 501.
// - fetch_fb_insights: 401 without a user, else 501.
void registerSocialFunctions(FunctionsApi &functions);

inline constexpr auto kLocalSocialPostText =
    "This post comes from the local backend, which has no AI model. Write your post here, or connect the "
    "application to the hosted backend to get posts written by the AI.";

} // namespace vormeld::localbackend
