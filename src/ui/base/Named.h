#pragma once
// Gives a widget or action the object name its window's code and tests know it by.

#include <QString>

namespace qb::ui {

template <typename T>
T* Named(T* object, const char* name) {
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

}  // namespace qb::ui
