// The headers nearly every test reads, parsed once per build into a precompiled header that the
// fixtures library and every test linking it share (see cmake/VelmoraTest.cmake). Only widely used,
// stable headers belong here: a change to this file rebuilds every test.
#pragma once

#include <QtCore/QtCore>
#include <QtGui/QtGui>
#include <QtNetwork/QtNetwork>
#include <QtTest/QtTest>
#include <QtWidgets/QtWidgets>

#include <QCoroTask>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>
