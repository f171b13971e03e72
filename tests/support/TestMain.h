#pragma once

#include "ui/Application.h"

#include <QTest>

// The program's own application object, so that tests see its font, style and error display.
#define BRIXELON_TEST_MAIN(TestClass)                                                              \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        TApplication application(argc, argv);                                                      \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
