// An e-mail's HTML body turned into text, at two sizes, to show that the cost
// grows with the size and no faster: a newsletter of 0.5 MB and of 1 MB, each
// shape once with its style sheets closed and once left open (everything after
// the first is style). The medians of the rounds are printed with the ratio of 1 MB
// to 0.5 MB (2.0 is linear, 4.0 quadratic). Asserts nothing. Run a Release build.
#include "localbackend/mail_message.h"

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <vector>

using vormeld::localbackend::htmlToText;

namespace {

QString newsletter(qsizetype bytes, bool closeStyle)
{
    QString html = QStringLiteral("<html><head><title>News</title></head><body><p>Before</p>");
    // Left open, every block opens a style sheet of its own that never ends.
    const QString block = QStringLiteral("<style>p { color: red }%1<div class=\"item\"><p>Don&rsquo;t miss "
                                         "<a href=\"https://shop.example.org/a\">the sale</a> &mdash; &euro;5 off</p>"
                                         "<table><tr><td>a</td><td>b</td></tr></table></div>\n")
                              .arg(closeStyle ? QStringLiteral("</style>") : QString());
    while (html.size() < bytes)
        html += block;
    return html;
}

double medianMs(const QString &html, int rounds)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        const QString text = htmlToText(html);
        times.push_back(double(t.nsecsElapsed()) / 1e6);
        if (text.isEmpty())
            std::printf("(empty text)\n");
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main()
{
    constexpr qsizetype half = 512 * 1024;
    constexpr int rounds = 9;
    std::printf("%-22s %10s %10s %8s\n", "HTML body", "0.5 MB ms", "1 MB ms", "ratio");
    for (const bool closed : {true, false}) {
        const double small = medianMs(newsletter(half, closed), rounds);
        const double large = medianMs(newsletter(2 * half, closed), rounds);
        std::printf("%-22s %10.1f %10.1f %8.2f\n", closed ? "style closed" : "style left open", small, large,
                    large / small);
    }
    return 0;
}
