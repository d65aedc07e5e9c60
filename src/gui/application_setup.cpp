#include "gui/application_setup.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QWidget>

namespace traverse {
namespace {

// A child of the window: deleting the window removes the filter before any
// DestroyNotify of its own destruction arrives.
class DestroyWatch : public QObject, public QAbstractNativeEventFilter {
 public:
  explicit DestroyWatch(QWidget& window) : QObject(&window), window_(window) {}

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The high bit marks an event sent by another client.
    if ((event->response_type & 0x7F) != XCB_DESTROY_NOTIFY) return false;
    const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
    if (window_.internalWinId() == 0 || destroyed->window != window_.internalWinId()) {
      return false;
    }
    QCoreApplication::exit(0);
    return false;
  }

 private:
  QWidget& window_;
};

}  // namespace

bool InstallQtChineseTexts(QCoreApplication& app) {
  auto* texts = new QTranslator(&app);
  if (!texts->load(QStringLiteral("qtbase_zh_CN"),
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete texts;
    return false;
  }
  return app.installTranslator(texts);
}

void EndWhenDestroyedFromOutside(QWidget& window) {
  QCoreApplication::instance()->installNativeEventFilter(new DestroyWatch(window));
}

}  // namespace traverse
