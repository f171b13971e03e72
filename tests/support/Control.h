#pragma once

#include <QString>
#include <QWidget>
#include <QtGlobal>

// A control of `window` by its object name, looked up in the widget tree, as the window's own and
// not one of a dialog standing over it. One missing, of another class or there twice ends the
// test with its name, rather than a null pointer failing somewhere later.
template <typename T>
T* Control(const QWidget* window, const char* name)
{
    T* found = nullptr;
    int count = 0;
    for (T* control : window->findChildren<T*>(QString::fromLatin1(name)))
        if (control->window() == window) {
            found = control;
            ++count;
        }
    if (count != 1)
        qFatal("%s control \"%s\" of type %s in window \"%s\"", count == 0 ? "No" : "More than one", name,
               T::staticMetaObject.className(), qPrintable(window->objectName()));
    return found;
}
