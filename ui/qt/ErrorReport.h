#pragma once
// The standard error report: one place that runs an event handler, catches whatever it raises and tells
// the user, so that no exception ever travels into Qt's event loop.

#include <QString>
#include <functional>
#include <utility>

namespace zelkor {

// The application title: caption of every error report and the tray icon's tooltip.
QString ApplicationTitle();

// The message as the report shows it: "." is added when the text's last character sorts after "." in
// code order, so "Disk full" gains a full stop while "Mismatch in datapacket." and "Failed!" keep theirs.
QString ErrorReportText(const QString& message);

// Shows the report: a message box captioned with the application title, the text, an error symbol and
// OK. The box is put up once the current event has been handled, so a failing handler never waits
// inside a nested event loop of its own.
void ReportError(const QString& message);

// Runs one event handler. A raised failure stops the handler at the failing step, is reported, and the
// program goes on. Nothing escapes.
void RunHandler(const std::function<void()>& handler);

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
