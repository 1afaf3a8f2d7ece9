#pragma once

// Reads a PDF as a user's tools do: its text (pdftotext), its page count
// (pdfinfo), its images (pdfimages -list) and a page as pixels (pdftoppm).

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

namespace vormeld::test {

class PdfFile
{
public:
    explicit PdfFile(const QByteArray &bytes)
    {
        QFile file(path());
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }

    QString path() const { return m_dir.filePath(QStringLiteral("doc.pdf")); }

    QString text() const { return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path(), QStringLiteral("-")}); }

    // Every word with its page (from 1) and its box in points from the page's
    // top left (pdftotext -bbox).
    struct Word
    {
        int page;
        QString text;
        QRectF box;
    };
    QList<Word> words() const
    {
        const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path(), QStringLiteral("-")});
        static const QRegularExpression tag(
            QStringLiteral("<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
        QList<Word> found;
        int page = 0;
        for (auto it = tag.globalMatch(html); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (m.captured(0).startsWith(QLatin1String("<page"))) {
                ++page;
                continue;
            }
            found.append({page, m.captured(5),
                          QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                 QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
        }
        return found;
    }

    int pages() const
    {
        const QString info = run(QStringLiteral("pdfinfo"), {path()});
        for (const QString &line : info.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("Pages:")))
                return line.mid(6).trimmed().toInt();
        return -1;
    }

    QString pageSize() const
    {
        const QString info = run(QStringLiteral("pdfinfo"), {path()});
        for (const QString &line : info.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("Page size:")))
                return line.mid(10).trimmed();
        return {};
    }

    // The images of the document (the lines of `pdfimages -list` below its header).
    int images() const
    {
        const QStringList lines = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path()})
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return int(lines.size()) - 2;
    }

    // Page `page` (from 1) at `dpi`.
    QImage render(int page = 1, int dpi = 36) const
    {
        const QString base = m_dir.filePath(QStringLiteral("page"));
        run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                                         QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                         QString::number(page), QStringLiteral("-singlefile"), path(), base});
        return QImage(base + QStringLiteral(".png"));
    }

private:
    static QString run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(30000))
            return {};
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    QTemporaryDir m_dir;
};

// How many pixels of `image` lie within `tolerance` of `colour` on every channel.
inline int pixelsNear(const QImage &image, const QColor &colour, int tolerance = 10)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) <= tolerance && qAbs(c.green() - colour.green()) <= tolerance
                && qAbs(c.blue() - colour.blue()) <= tolerance)
                ++count;
        }
    return count;
}

// Which of the four designs printed the document: the band's colour at the top
// of the page, else the minimal heading.
inline QString pdfDesign(const PdfFile &pdf)
{
    const QImage corner = pdf.render(1, 18).copy(0, 0, 8, 8);
    if (pixelsNear(corner, QColor(0x1565C0)) == 64)
        return QStringLiteral("modern");
    if (pixelsNear(corner, QColor(0x1A1A2E)) == 64)
        return QStringLiteral("bold");
    return pdf.text().contains(QLatin1String("Invoice #")) ? QStringLiteral("minimal") : QStringLiteral("classic");
}

} // namespace vormeld::test
