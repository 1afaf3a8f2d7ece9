#pragma once

#include <QColor>
#include <QList>
#include <QVariant>
#include <QWidget>

class QPushButton;

namespace vormeld {

class FlowLayout;

// Choice chips: rounded labels on a FlowLayout (they wrap onto new rows), each
// standing for one value, of which at most one is selected. The selected chip is
// tinted and outlined in the accent colour (the theme's primary unless set) with
// a check mark before its label. A click selects its chip and emits `chosen`;
// clicking the selected chip keeps it selected.
//   auto *chips = new ChoiceChips; chips->addChip("1h", 60); chips->setCurrentValue(60);
//   connect(chips, &ChoiceChips::chosen, this, [](const QVariant &v) { ... });
//
// Each chip is a checkable QPushButton with objectName "choiceChip" and its value
// in the property "chipValue".
class ChoiceChips : public QWidget
{
    Q_OBJECT
public:
    explicit ChoiceChips(QWidget *parent = nullptr);

    void addChip(const QString &label, const QVariant &value);
    // Selects the chip of `value`; a value no chip has selects none.
    void setCurrentValue(const QVariant &value);
    QVariant currentValue() const { return m_value; }
    void setAccent(const QColor &accent);

    QList<QPushButton *> chips() const { return m_chips; }
    // The chip of `value`, or null.
    QPushButton *chip(const QVariant &value) const;

signals:
    // The user picked the chip of `value`.
    void chosen(const QVariant &value);

private:
    void restyle();

    FlowLayout *m_layout;
    QList<QPushButton *> m_chips;
    QVariant m_value;
    QColor m_accent;
};

} // namespace vormeld
