# Precompiled headers: the standard library, Qt, QCoro and the wire contracts
# that nearly every source pulls in are parsed once per target instead of once
# per source. Only <...> names, so the generated header reads the same in every
# checkout and the compiler cache shares the result between them.
#
# The header self-checks never use them: a header must compile on its own.
option(ZUNO_PCH "Precompile the headers every target pulls in" ON)

set(ZUNO_PCH_CORE
  <algorithm> <array> <chrono> <cmath> <deque> <exception> <functional> <limits>
  <map> <memory> <optional> <set> <stdexcept> <string> <string_view> <utility>
  <variant> <vector>
  <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QJsonArray>
  <QJsonDocument> <QJsonObject> <QList> <QLoggingCategory> <QObject> <QPointer>
  <QRegularExpression> <QSet> <QString> <QStringList> <QTimer> <QUrl>
  <QCoro/QCoroTask>
  <zuno/v1/envelope.pb.h>)

set(ZUNO_PCH_WIDGETS
  <QAbstractButton> <QApplication> <QColor> <QEvent> <QHBoxLayout> <QImage>
  <QKeyEvent> <QLabel> <QLineEdit> <QMouseEvent> <QPainter> <QPainterPath>
  <QScrollArea> <QVBoxLayout> <QWidget>)

set(ZUNO_PCH_TESTS
  <gtest/gtest.h> <QSignalSpy> <QTemporaryDir> <QTest>)

# One precompiled header per set, not one per target: each is a few hundred MB,
# and seventeen of them filled the disk of a machine that builds twice. The
# libraries and programs reuse their set's host; a test or benchmark set is
# owned by the first target that asks for it (they compile with other flags).
function(zuno_pch_host host)
  if(TARGET ${host})
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/pch/${host}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Compiles the shared precompiled header.\n" @ONLY)
  add_library(${host} OBJECT ${source})
  # The same code model as the shared libraries that reuse it.
  set_target_properties(${host} PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC OFF)
  target_link_libraries(${host} PRIVATE Qt6::Core QCoro6::Core zuno_contracts)
  if(host STREQUAL "zuno_pch_widgets")
    target_link_libraries(${host} PRIVATE Qt6::Widgets)
  endif()
  target_precompile_headers(${host} PRIVATE ${ARGN})
endfunction()

# zuno_pch(target [WIDGETS] [TESTS]): the sets the target can include.
function(zuno_pch target)
  if(NOT ZUNO_PCH)
    return()
  endif()
  cmake_parse_arguments(ARG "WIDGETS;TESTS" "" "" ${ARGN})
  set(headers ${ZUNO_PCH_CORE})
  if(ARG_WIDGETS)
    list(APPEND headers ${ZUNO_PCH_WIDGETS})
  endif()
  if(ARG_TESTS)
    list(APPEND headers ${ZUNO_PCH_TESTS})
    target_precompile_headers(${target} PRIVATE ${headers})
    return()
  endif()
  if(ARG_WIDGETS)
    set(host zuno_pch_widgets)
  else()
    set(host zuno_pch_core)
  endif()
  zuno_pch_host(${host} ${headers})
  target_precompile_headers(${target} REUSE_FROM ${host})
endfunction()
