#pragma once

#include <QColor>
#include <QIcon>

namespace vormeld::conversationicons {

// The drawn icons of the conversation list and the new-conversation dialog, in
// one colour each, on the 24-unit icon grid.
QIcon search(const QColor &color);
QIcon logout(const QColor &color);
QIcon info(const QColor &color);
QIcon close(const QColor &color);
QIcon add(const QColor &color);
QIcon warning(const QColor &color);
QIcon timer(const QColor &color);
QIcon link(const QColor &color);
QIcon personSearch(const QColor &color);
QIcon person(const QColor &color);
QIcon subject(const QColor &color);
QIcon phone(const QColor &color);

} // namespace vormeld::conversationicons
