// One full drag of the voice-speed slider on the settings page, from its left
// end to its right end through every raw position, with a 200 KB logo in the
// settings file (a real file in a temporary folder). Prints the main thread's
// CPU time per step (mean and longest), the release that ends the drag, and
// the file writes the drag caused, beside the anchor of the same drag over a
// bare slider with nothing connected. Runs on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise. Asserts nothing.
#include "bench_wait.h"
#include "change_timing.h"
#include "features/settings/settings_harness.h"
#include "support/backend_fixture.h"

#include <QFileInfo>
#include <QSlider>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace vormeld;
using namespace vormeld::test;

namespace {

struct Drag
{
    double meanMs = 0;
    double longestMs = 0;
    double releaseMs = 0;
};

// Presses, moves through every value of the slider's range, lets go; the
// events each step posts are handled within the step.
Drag drag(QSlider &slider)
{
    Drag out;
    slider.setValue(slider.minimum());
    QCoreApplication::processEvents();
    slider.setSliderDown(true);
    const int steps = slider.maximum() - slider.minimum();
    for (int v = slider.minimum() + 1; v <= slider.maximum(); ++v) {
        const qint64 start = bench::threadCpuNs();
        slider.setSliderPosition(v);
        QCoreApplication::processEvents();
        const double ms = double(bench::threadCpuNs() - start) / 1e6;
        out.meanMs += ms / steps;
        out.longestMs = std::max(out.longestMs, ms);
    }
    const qint64 start = bench::threadCpuNs();
    slider.setSliderDown(false);
    QCoreApplication::processEvents();
    out.releaseMs = double(bench::threadCpuNs() - start) / 1e6;
    return out;
}

// The file store, counting the calls that write the file.
class CountingStore final : public PreferenceStore
{
public:
    explicit CountingStore(const QString &file) : m_file(file) {}
    std::optional<Value> value(const QString &key) const override { return m_file.value(key); }
    void setValue(const QString &key, const Value &value) override
    {
        ++writes;
        m_file.setValue(key, value);
    }
    void remove(const QString &key) override
    {
        ++writes;
        m_file.remove(key);
    }
    void setValues(const QList<std::pair<QString, Value>> &values) override
    {
        ++writes;
        m_file.setValues(values);
    }
    QCoro::Task<> setValuesInBackground(QList<std::pair<QString, Value>> values) override
    {
        ++writes;
        return m_file.setValuesInBackground(std::move(values));
    }
    int writes = 0;

private:
    SettingsPreferenceStore m_file;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QSlider bare(Qt::Horizontal);
    bare.setRange(50, 200);
    bare.show();
    const Drag anchor = drag(bare);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("preferences.ini"));
    CountingStore store(file);
    BackendFixture f;
    SettingsHarness h(*f.user().client, nullptr, &store);
    h.loadSettings();
    runTask(h.notifier().setLogoBase64(QString(200 * 1024, QLatin1Char('A'))));
    h.openVoiceSection();
    auto *slider = h.find<QSlider>(QStringLiteral("voiceRateSlider"));
    if (!slider || !bench::waitFor([&] { return slider->isVisible(); }, 10000))
        return 1;
    std::printf("settings file: %lld KB\n", qlonglong(QFileInfo(file).size() / 1024));

    slider->setValue(slider->minimum());
    bench::waitFor([] { return false; }, 300); // the write of the start position lands
    store.writes = 0;
    const Drag settings = drag(*slider);
    bench::waitFor([] { return false; }, 300); // let a write in flight land
    std::printf("anchor, bare slider:  %7.3f ms per step, longest %7.3f ms, release %7.3f ms\n", anchor.meanMs,
                anchor.longestMs, anchor.releaseMs);
    std::printf("voice speed slider:   %7.3f ms per step, longest %7.3f ms, release %7.3f ms\n", settings.meanMs,
                settings.longestMs, settings.releaseMs);
    std::printf("ratio to the anchor:  %7.1f per step, longest %7.1f; longest step against a 16 ms frame: %.2f\n",
                settings.meanMs / std::max(anchor.meanMs, 1e-6), settings.longestMs / std::max(anchor.longestMs, 1e-6),
                settings.longestMs / 16.0);
    std::printf("file writes during the drag: %d; stored speed after it: %.1f\n", store.writes, h.settings().voiceRate);
    return 0;
}
