#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

#include <functional>

class QLabel;
class QPainter;
class QWidget;

namespace vormeld::icons {

// The application's icons: Material icons (assets/icons, compiled in) drawn
// through QtSvg in one colour, so that they follow the theme, at the device
// pixel ratio of the screen they are shown on. The few the set does not have
// (the tab bar's pairs, the Facebook mark) are painted on the same 24 × 24 grid.
//
// Each value is one picture. Where a subject is shown more than one way, the
// suffix says how the picture differs: "Filled" is the solid variant, "Bold"
// the rounded one. The "Tab…" pictures are drawn for the tab bar in pairs:
// outlined, and filled with the inner details cut out.
enum class AppIcon {
    // People and accounts
    Person,          // head and shoulders, outlined
    PersonFilled,
    PersonAdd,       // outlined person with a plus
    PersonAddFilled,
    PersonSearch,    // outlined person with a magnifier
    Group,           // two outlined people
    GroupFilled,     // three people, the outer two fainter
    PeopleFilled,    // two people, the second fainter
    Business,        // two towers with windows cut out
    Lock,
    Logout,
    Shield,          // with a check
    Briefcase,
    Visibility,      // an open eye
    VisibilityOff,   // the eye struck through

    // Mail and messages
    Envelope,        // thin line
    EnvelopeBold,
    MailUnread,      // filled envelope with a dot
    Inbox,           // a tray
    ChatBubble,      // filled bubble with three dots cut out
    Send,            // paper plane, outlined
    SendFilled,      // arrow-head plane, filled
    Subject,         // lines of text
    Megaphone,
    Bell,
    Flag,

    // Time
    Calendar,        // outlined with a grid of days
    CalendarMonth,   // filled header and a grid of days
    CalendarEvent,   // filled header and one day
    History,         // a clock with a turning arrow
    Clock,
    Timer,           // a stopwatch

    // Documents
    Receipt,         // outlined with a torn edge
    ReceiptFilled,
    Document,        // a page with a folded corner
    Notes,
    EditNote,        // lines of a note with a pencil at its corner
    Label,

    // Actions and navigation
    Search,
    SearchBold,
    SearchShort,     // a shorter handle
    SearchOff,       // the magnifier struck through
    Close,
    CloseBold,
    Add,             // a plus
    PlusCircle,
    Edit,
    Delete,          // filled bin
    DeleteForever,   // filled bin with a cross
    DeleteOutline,
    Download,
    OpenInNew,
    Copy,    // two overlapping outlined sheets
    Save,    // a floppy disk, outlined
    MoreVert, // three dots, one above the other
    Refresh,         // a circling arrow
    Swap,            // two arrows, one each way
    Reply,           // an arrow bending back
    Link,            // two links side by side with a bar
    LinkTilted,      // two links on the diagonal
    LinkOff,
    ArrowBack,
    ArrowBackBold,
    ArrowForward,
    ChevronDown,
    ChevronUp,
    ChevronRight,

    // Voice and media
    Speaker,
    SpeakerMuted,
    Microphone,
    StopSquare,
    StopCircle,
    Camera,
    Videocam,     // a film camera, filled
    PhotoLibrary, // two stacked outlined pictures

    // States
    Info,
    Error,            // a circled exclamation mark
    Warning,          // filled triangle, the mark cut out
    WarningWhiteMark, // filled triangle with a white mark
    CheckCircle,      // filled circle with a white check
    Check,            // the check alone
    EmptyCircle,      // a ring
    Cancel,           // a ring crossed by a diagonal
    Target,

    // Things
    Sparkles,        // three stars with sharp points
    SparklePair,     // the two larger of those stars
    SparklesRound,   // three stars with fuller sides
    Robot,
    Gear,
    Dashboard,
    Compass,
    Palette,
    Rocket,
    Globe,
    LocationPin,
    Cake,
    Phone,           // a handset
    Smartphone,
    Facebook,

    // Settings and the change log
    SpeakingHead,    // a head in profile with sound waves before it
    AlternateEmail,  // an at-sign
    Image,           // a framed landscape
    AddPhoto,        // a framed landscape with a plus at its corner
    BrokenImage,     // a framed landscape torn across
    Upload,          // an arrow up out of a tray
    ContactCard,     // a card with a person and lines
    Minimize,        // one low bar
    PaintRoller,
    Sun,
    Moon,            // a crescent
    Smile,           // a smiling face, outlined
    Compress,        // two arrows pressing on a bar
    Speed,           // a gauge with its needle
    GraphicEq,       // bars of an equaliser
    TextFields,      // a large and a small T
    ArrowUpward,
    WrenchCircle,    // a wrench in a ring
    MinusCircle,     // a minus in a ring
    EventAvailable,  // a calendar page with a check mark
    Celebration,     // a party popper: a cone with confetti
    MoreHoriz,       // three dots side by side
    Film,            // a film strip with its perforations
    Brush,           // a paint brush, slanted
    SquareOutline,   // a rounded square, outlined
    Cube,            // a cube in outline, seen from a corner
    Share,           // three dots joined by two lines
    Fullscreen,      // four corner brackets
    ChevronLeft,
    EventBusy,       // an outlined calendar struck through
    Bolt,            // a lightning flash, filled
    DonutChart,      // a ring cut into three arcs
    BugReport,       // a beetle
    LockReset,       // a padlock in a turning arrow
    AttachMoney,     // a dollar sign
    Trophy,
    ThumbUp,
    TrendingUp,      // a rising zig-zag line with its arrow
    TrendingDown,
    LineChart,       // a zig-zag line
    Sync,            // two arrows chasing round
    Comment,         // a speech bubble with lines
    SupportAgent,    // a head with a headset
    PersonRemove,    // a person with a minus
    Publish,         // an arrow up from a bar
    Update,          // a clock with a turning arrow and its head
    AdminPanel,      // a person with a gear on a shield
    ManageAccounts,  // a person with a gear
    PostAdd,         // a page with a plus
    EventNote,       // a calendar page with lines of a note
    ColorLens,       // an artist's palette with its colour wells

    // The tab bar's pairs
    TabDashboard, TabDashboardFilled,
    TabRobot, TabRobotFilled,
    TabCalendar, TabCalendarFilled,
    TabPeople, TabPeopleFilled,
    TabReceipt, TabReceiptFilled,
    TabSparkles, TabSparklesFilled,
    TabBarChart, TabBarChartFilled,
    TabMail, TabMailFilled,
    TabGear, TabGearFilled,
};

inline constexpr int appIconCount = int(AppIcon::TabGearFilled) + 1;

// The resource path of the icon's SVG (":/icons/<variant>/<name>.svg"), or an
// empty text for an icon that is painted rather than taken from the set.
QString svgResource(AppIcon icon);

// The icon, drawn at whatever size and device pixel ratio it is asked for.
QIcon appIcon(AppIcon icon, const QColor &color);
// The icon at `side` × `side` device-independent pixels for a screen of
// `devicePixelRatio`, drawn at that size rather than scaled.
QPixmap appIconPixmap(AppIcon icon, const QColor &color, int side, qreal devicePixelRatio = 1.0);

// Icon sizes follow the text size, as the settings promise ("Adjust the size
// of all text and icons"): a size below is the one at the medium text size,
// and the icon is drawn afresh at the size of the text size in use, never a
// small pixmap stretched. The tab bar and the style's own icon sizes (buttons,
// tool buttons, list views, text field actions) follow the same factor,
// ThemeController::iconScale().

// `side` (its size at the medium text size) at the text size in use.
int scaledSide(int side);
QSize scaledSize(const QSize &size);

// Runs `apply` now and again after each change of theme or text size, while
// `widget` lives; it replaces what an earlier call gave the same widget. For
// a widget that draws an icon at a size of its own choosing.
void followTextSize(QWidget *widget, std::function<void()> apply);

// Gives `widget` (a button, tab bar, item view, combo box: anything with an
// iconSize property) icons of `size` at the medium text size, following the
// text size.
void setIconSize(QWidget *widget, const QSize &size);

// A label showing the icon at `side` (at the medium text size), as large as
// the icon and `padding` round it; both follow the text size.
// setLabelIcon shows another icon in such a label, or an icon in any label,
// following the text size: a label given a fixed size of its own keeps it,
// grown where the icon would not fit; any other is sized by its layout.
QLabel *iconLabel(AppIcon icon, const QColor &color, int side, int padding = 0);
void setLabelIcon(QLabel *label, AppIcon icon, const QColor &color, int side);

// An eye, open (the text is shown) or struck through (the text is hidden).
QIcon visibility(bool visible, const QColor &color);

// An icon painted on the 24 × 24 grid, at whatever size and device pixel ratio
// it is asked for: for a picture that is not in the set.
QIcon drawn(const std::function<void(QPainter &)> &paint);

} // namespace vormeld::icons
