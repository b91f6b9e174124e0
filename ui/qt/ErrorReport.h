// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The standard error report on Qt: a message box captioned with the application title, put up once
// the failing event has been handled.

#include <QString>
#include <functional>

namespace zelkor {

// The application title: caption of every error report and the tray icon's tooltip.
QString ApplicationTitle();

// Shows the report for a text that already is the report's text (see ErrorReportText): a message box
// captioned with the application title, the text, an error symbol and OK. The box is put up once the
// current event has been handled, so a failing handler never waits inside a nested event loop of its own.
void ReportError(const QString& text);

// Where reports go: the message box unless a test put a receiver of its own in place.
using TErrorReportSink = std::function<void(const QString& caption, const QString& text)>;
class TScopedErrorReportSink {
 public:
  explicit TScopedErrorReportSink(TErrorReportSink sink);
  ~TScopedErrorReportSink();
  TScopedErrorReportSink(const TScopedErrorReportSink&) = delete;
  TScopedErrorReportSink& operator=(const TScopedErrorReportSink&) = delete;

 private:
  TErrorReportSink FPrevious;
};

}  // namespace zelkor
