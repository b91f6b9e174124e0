// SPDX-License-Identifier: GPL-3.0-or-later
#include "ErrorReport.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>
#include <optional>
#include <string>
#include <utility>

#include "DeferredReports.h"

namespace zelkor {
namespace {

// Default sink: exec() runs the box's own modal loop and returns only once OK or close has been
// pressed.
void ShowMessageBox(const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
  box.setObjectName("ErrorReport");
  box.exec();
}

// A function-local static is built on first use and replaced in place by TScopedErrorReportSink.
TErrorReportSink& CurrentSink() {
  static TErrorReportSink sink = ShowMessageBox;
  return sink;
}

TDeferredReports& WaitingReports() {
  static TDeferredReports reports;
  return reports;
}

}  // namespace

QString ApplicationTitle() { return QCoreApplication::applicationName(); }

// The text is queued before the timer is posted. Each posted call shows the next waiting text, if
// there is one, so every report gets its own box.
void ReportError(const QString& text) {
  WaitingReports().Keep(text.toStdString());
  // The caption is taken now, as the failure happens; the sink is looked up when the box goes up.
  const QString caption = ApplicationTitle();
  QTimer::singleShot(0, qApp, [caption] {
    if (const std::optional<std::string> waiting = WaitingReports().TakeNext())
      CurrentSink()(caption, QString::fromStdString(*waiting));
  });
}

// The sink in place is moved into FPrevious and put back by the destructor, so nested scopes
// restore sinks in reverse order.
TScopedErrorReportSink::TScopedErrorReportSink(TErrorReportSink sink) : FPrevious(std::move(CurrentSink())) {
  CurrentSink() = std::move(sink);
}

TScopedErrorReportSink::~TScopedErrorReportSink() { CurrentSink() = std::move(FPrevious); }

}  // namespace zelkor
