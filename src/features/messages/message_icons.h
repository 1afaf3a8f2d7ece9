#pragma once

#include <QColor>
#include <QIcon>

namespace vormeld::messageicons {

// The drawn icons of the conversation page, its composer and its bubbles, in one
// colour each, on the 24-unit icon grid.
QIcon back(const QColor &color);
QIcon download(const QColor &color);
QIcon speaker(const QColor &color);
QIcon speakerMuted(const QColor &color);
QIcon deleteOutlined(const QColor &color);
QIcon microphone(const QColor &color);
QIcon stopSquare(const QColor &color);
QIcon sparkles(const QColor &color);
QIcon send(const QColor &color);
QIcon stopCircle(const QColor &color);
QIcon flag(const QColor &color);

} // namespace vormeld::messageicons
