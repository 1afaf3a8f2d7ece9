#pragma once

#include <QProxyStyle>

namespace vormeld::test {

// A style under which item views activate an item on a single click, as some
// desktops set it: a click then brings both `clicked` and `activated`.
class SingleClickStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ItemView_ActivateItemOnSingleClick)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace vormeld::test
