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
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
