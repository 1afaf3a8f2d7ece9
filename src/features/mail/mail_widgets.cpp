#include "features/mail/mail_widgets.h"

#include "ui/theme/adaptive.h"
#include "ui/theme/style_roles.h"
#include "ui/theme/theme.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/vormeld_loader.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace vormeld {

using icons::AppIcon;

namespace mailstyle {

void paintButton(QPushButton *button, const QColor &fill, int radius)
{
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: %2px; "
                                         "padding: 10px 16px; font-weight: 600; }"
                                         "QPushButton:hover { background: %3; }"
                                         "QPushButton:disabled { background: %4; color: rgba(255, 255, 255, 0.75); }")
                              .arg(css(fill))
                              .arg(radius)
                              .arg(css(fill.darker(110)), css(withAlpha(fill, 0.55))));
}

} // namespace mailstyle

using namespace mailstyle;

// ---- MailTopBar

MailTopBar::MailTopBar(const QString &title, QWidget *parent)
    : QWidget(parent), m_layout(new QHBoxLayout(this)), m_title(new ElidedLabel(title)), m_subtitle(new ElidedLabel)
{
    setObjectName(QStringLiteral("topBar"));
    setSurfaceRole(this, SurfaceRole::TopBar);
    m_title->setObjectName(QStringLiteral("title"));
    setSurfaceRole(m_title, SurfaceRole::TopBarTitle);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    m_subtitle->setFont(unitFont(12));
    m_subtitle->setStyleSheet(QStringLiteral("color: white;")); // translucent white would not read on the bar
    m_subtitle->hide();
    auto *titles = new QVBoxLayout;
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(0);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    m_layout->setContentsMargins(16, 8, 8, 8);
    m_layout->setSpacing(4);
    m_layout->addLayout(titles, 1);
    setMinimumHeight(56);
}

QToolButton *MailTopBar::addBackButton()
{
    auto *back = new QToolButton;
    back->setObjectName(QStringLiteral("backButton"));
    back->setToolTip(QStringLiteral("Back"));
    back->setIcon(icons::appIcon(AppIcon::ArrowBack, Qt::white));
    icons::setIconSize(back, QSize(24, 24));
    back->setCursor(Qt::PointingHandCursor);
    m_layout->setContentsMargins(8, 8, 8, 8);
    m_layout->insertWidget(0, back);
    m_layout->insertSpacing(1, 8);
    return back;
}

void MailTopBar::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

QToolButton *MailTopBar::addAction(AppIcon icon, const QString &toolTip, const char *objectName)
{
    auto *button = new QToolButton;
    button->setObjectName(QString::fromLatin1(objectName));
    button->setToolTip(toolTip);
    button->setIcon(icons::appIcon(icon, Qt::white));
    icons::setIconSize(button, QSize(24, 24));
    button->setCursor(Qt::PointingHandCursor);
    m_layout->addWidget(button);
    return button;
}

// ---- LetterAvatar

LetterAvatar::LetterAvatar(const QString &letter, int diameter, QWidget *parent) : QWidget(parent), m_letter(letter)
{
    setFixedSize(diameter, diameter);
}

void LetterAvatar::setColors(const QColor &fill, const QColor &letter)
{
    m_fill = fill;
    m_letterColor = letter;
    update();
}

void LetterAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_fill);
    p.drawEllipse(rect());
    p.setPen(m_letterColor);
    p.setFont(unitFont(width() * 0.42, QFont::DemiBold));
    p.drawText(rect(), Qt::AlignCenter, m_letter);
}

// ---- MailErrorView

MailErrorView::MailErrorView(const QString &errorText, QWidget *parent)
    : QWidget(parent), m_text(new QLabel(errorText)), m_retry(new QPushButton(QStringLiteral("Retry")))
{
    setObjectName(QStringLiteral("errorView"));
    const MaterialScheme colors = currentScheme();
    auto *icon = new QLabel;
    icons::setLabelIcon(icon, AppIcon::Error, colors.error, 48);
    icon->setAlignment(Qt::AlignCenter);
    m_text->setObjectName(QStringLiteral("errorText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignCenter);
    setTextStyle(m_text, TextStyle::BodyMedium);
    m_retry->setObjectName(QStringLiteral("retryButton"));
    m_retry->setIcon(icons::appIcon(AppIcon::Refresh, colors.onPrimary));
    setButtonStyle(m_retry, ButtonStyle::Filled);
    connect(m_retry, &QPushButton::clicked, this, &MailErrorView::retryRequested);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 24);
    layout->addStretch();
    layout->addWidget(icon);
    layout->addSpacing(12);
    layout->addWidget(m_text);
    layout->addSpacing(16);
    layout->addWidget(m_retry, 0, Qt::AlignHCenter);
    layout->addStretch();
}

// ---- MailBodyText

MailBodyText::MailBodyText(const QString &text, QWidget *parent) : QTextEdit(parent)
{
    setObjectName(QStringLiteral("bodyText"));
    setReadOnly(true);
    setAcceptRichText(false);
    setPlainText(text);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: none; padding: 0; }"));
    document()->setDocumentMargin(0);
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat spacing;
    spacing.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    cursor.mergeBlockFormat(spacing);
    fitHeight();
}

QSize MailBodyText::sizeHint() const
{
    return {QTextEdit::sizeHint().width(), height()};
}

QSize MailBodyText::minimumSizeHint() const
{
    return {0, height()};
}

void MailBodyText::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    fitHeight();
}

void MailBodyText::fitHeight()
{
    document()->setTextWidth(std::max(1, viewport()->width()));
    const int wanted = int(std::ceil(document()->size().height())) + 2;
    if (height() != wanted)
        setFixedHeight(wanted);
}

// ---- ClampedLabel

ClampedLabel::ClampedLabel(const QString &text, int maxLines, QWidget *parent)
    : QWidget(parent), m_text(text), m_maxLines(maxLines)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QStringList ClampedLabel::lines(int width) const
{
    QStringList shown;
    const QFontMetrics metrics(font());
    const QStringList paragraphs = m_text.split(u'\n');
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        QTextLayout layout(paragraphs.at(p), font());
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            const QString part = paragraphs.at(p).mid(line.textStart(), line.textLength());
            if (shown.size() == m_maxLines - 1) {
                const bool more = line.textStart() + line.textLength() < paragraphs.at(p).size()
                    || p + 1 < paragraphs.size();
                const QString rest = paragraphs.at(p).mid(line.textStart());
                shown << (more ? metrics.elidedText(rest + QChar(0x2026), Qt::ElideRight, width) : part);
                layout.endLayout();
                return shown;
            }
            shown << part;
        }
        layout.endLayout();
    }
    return shown;
}

int ClampedLabel::heightForWidth(int width) const
{
    return int(lines(std::max(1, width)).size()) * fontMetrics().lineSpacing();
}

QSize ClampedLabel::sizeHint() const
{
    return {320, heightForWidth(320)};
}

void ClampedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    const int step = fontMetrics().lineSpacing();
    int y = 0;
    for (const QString &line : lines(width())) {
        p.drawText(QRect(0, y, width(), step), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += step;
    }
}

// ---- PillChip

PillChip::PillChip(const QString &text, const QColor &selectedFill, QWidget *parent)
    : QAbstractButton(parent), m_selectedFill(selectedFill), m_animation(new QVariantAnimation(this))
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_animation->setDuration(200);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_fill = value.toReal();
        update();
    });
}

void PillChip::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    m_animation->stop();
    m_animation->setStartValue(m_fill);
    m_animation->setEndValue(selected ? 1.0 : 0.0);
    m_animation->start();
}

QSize PillChip::sizeHint() const
{
    const QFontMetrics metrics(unitFont(13, QFont::DemiBold));
    return {metrics.horizontalAdvance(text()) + 32, metrics.height() + 16};
}

void PillChip::paintEvent(QPaintEvent *)
{
    const VormeldAdaptive adaptive(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = box.height() / 2;
    p.setPen(QPen(adaptive.borderNormal(), 1));
    p.setBrush(adaptive.cardBgSubtle());
    p.drawRoundedRect(box, radius, radius);
    if (m_fill > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(m_selectedFill, m_fill));
        p.drawRoundedRect(box, radius, radius);
    }
    p.setFont(unitFont(13, m_selected ? QFont::DemiBold : QFont::Medium));
    p.setPen(m_selected ? QColor(Qt::white) : adaptive.textPrimary());
    const QString shown = p.fontMetrics().elidedText(text(), Qt::ElideMiddle, width() - 24);
    p.drawText(rect(), Qt::AlignCenter, shown);
}

} // namespace vormeld
