#pragma once
// A group box drawn as the layout expects it: an etched frame (a grey line with a white
// line beside it) whose top edge lies half a line of the box's font below the box's top,
// with or without a caption, and the caption over the frame's top edge near its left end.

#include <QGroupBox>

namespace tessaly::ui {

class EtchedGroupBox : public QGroupBox {
 public:
  explicit EtchedGroupBox(const QString& caption, QWidget* parent);

  // The frame's top edge, in the box's own coordinates.
  int FrameTop() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tessaly::ui
