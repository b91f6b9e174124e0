#include "ErrorReport.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>
#include <exception>
#include <new>

namespace zelkor {
namespace {

void ShowMessageBox(const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
  box.setObjectName("ErrorReport");
  box.exec();
}

TErrorReportSink& CurrentSink() {
  static TErrorReportSink sink = ShowMessageBox;
  return sink;
}

}  // namespace

QString ApplicationTitle() { return QCoreApplication::applicationName(); }

QString ErrorReportText(const QString& message) {
  if (!message.isEmpty() && message.back() > QChar('.')) return message + '.';
  return message;
}

void ReportError(const QString& message) {
  const QString text = ErrorReportText(message);
  // The caption is taken now, as the failure happens; the sink is looked up when the box goes up.
  const QString caption = ApplicationTitle();
  QTimer::singleShot(0, qApp, [caption, text] { CurrentSink()(caption, text); });
}

void RunHandler(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::bad_alloc&) {
    ReportError("Out of memory");
  } catch (const std::exception& error) {
    ReportError(QString::fromUtf8(error.what()));
  } catch (...) {
    ReportError("Unexpected failure");
  }
}

TScopedErrorReportSink::TScopedErrorReportSink(TErrorReportSink sink) : FPrevious(std::move(CurrentSink())) {
  CurrentSink() = std::move(sink);
}

TScopedErrorReportSink::~TScopedErrorReportSink() { CurrentSink() = std::move(FPrevious); }

}  // namespace zelkor
