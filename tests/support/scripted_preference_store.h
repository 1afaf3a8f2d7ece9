#pragma once

#include "platform/prefs/preference_store.h"

namespace vormeld::test {

// An in-memory store that counts its writes and, while `refuse` is set, takes
// each change into memory and then throws PreferenceWriteError(kRefusal), as
// the file store does when its folder cannot be written.
class ScriptedPreferenceStore final : public PreferenceStore
{
public:
    static inline const QString kRefusal = QStringLiteral("/config/preferences.ini cannot be written");

    std::optional<Value> value(const QString &key) const override { return m_memory.value(key); }
    void setValue(const QString &key, const Value &value) override { setValues({{key, value}}); }
    void remove(const QString &key) override { removeValues({key}); }
    void setValues(const QList<std::pair<QString, Value>> &values) override
    {
        for (const auto &[key, value] : values)
            m_memory.setValue(key, value);
        written(values.size());
    }
    void removeValues(const QStringList &keys) override
    {
        for (const QString &key : keys)
            m_memory.remove(key);
        written(keys.size());
    }

    bool refuse = false;
    int writes = 0;       // calls that wrote (or tried to write) the file
    qsizetype keys = 0;   // keys those calls changed

private:
    void written(qsizetype changed)
    {
        ++writes;
        keys += changed;
        if (refuse)
            throw PreferenceWriteError(kRefusal);
    }

    InMemoryPreferenceStore m_memory;
};

} // namespace vormeld::test
