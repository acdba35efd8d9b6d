// A link label: a text that changes colour (and underline) under the mouse and
// acts on a click. The control panel, the about box, the update window and the
// module dialogs share it; modules link it in with their dialogs.
#pragma once

#include <QColor>
#include <QLabel>
#include <QString>
#include <functional>

class TURLLabel : public QLabel {
 public:
  explicit TURLLabel(const QString& Text = QString(), QWidget* Parent = nullptr);

  // What a click opens through the shell when OnClick is not set.
  QString Address;
  // A click with a handler runs the handler instead of opening Address.
  std::function<void()> OnClick;

  QColor ColorCold() const { return FColorCold; }
  // Also the colour the text has now, as the mouse is not over it.
  void SetColorCold(const QColor& Color);
  QColor ColorHot() const { return FColorHot; }
  void SetColorHot(const QColor& Color) { FColorHot = Color; }
  bool UnderlineHot = true;

  // The panel's, the about box's and the update window's labels: the
  // palette's highlight colour for both states.
  void UseHighlightColour();

 protected:
  void enterEvent(QEnterEvent* Event) override;
  void leaveEvent(QEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;

 private:
  void SetTextColour(const QColor& Color);

  QColor FColorCold{Qt::black};
  QColor FColorHot{0, 135, 255};
  bool FWasUnderlined = false;
  bool FHot = false;
};
