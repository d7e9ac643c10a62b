#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <functional>
#include <memory>
#include <vector>

#include "controls/button.h"
#include "controls/combo_box.h"
#include "controls/label.h"
#include "controls/text_box.h"

namespace gui {

// Runs an event's handler and brings the window up to date afterwards.
using Forward = std::function<void(const std::function<void()>&)>;

// Runs a handler of a portable window. The window reports the failures of its commands
// itself; this is the last guard, so that no failure ends the program through the event
// loop: it is reported in one message over `owner`.
void runGuarded(QWidget* owner, const std::function<void()>& handler);

// A label that tells when it is clicked.
class ClickableLabel : public QLabel {
  public:
    using QLabel::QLabel;
    std::function<void()> onClick;

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The widgets of one window, each bound to its control model: made from the model (name,
// place, caption, look), brought up to date from it by sync(), and passing the user's
// actions to it through `forward`.
class Bindings {
  public:
    explicit Bindings(Forward forward) : forward_(std::move(forward)) {}

    QGroupBox* frame(controls::Frame& model, QWidget* parent);
    ClickableLabel* label(controls::Label& model, QWidget* parent);
    QLineEdit* textBox(controls::TextBox& model, QWidget* parent);
    QComboBox* comboBox(controls::ComboBox& model, QWidget* parent);
    // `before` runs ahead of the click's handler, outside it (the window prepares for it).
    QPushButton* button(controls::Button& model, QWidget* parent,
                        std::function<void()> before = {});
    QCheckBox* checkBox(controls::CheckBox& model, QWidget* parent);
    QRadioButton* optionButton(controls::OptionButton& model, QWidget* parent);

    // Every widget shows its model's present state.
    void sync();

  private:
    void add(std::function<void()> sync) { syncs_.push_back(std::move(sync)); }

    Forward forward_;
    std::vector<std::function<void()>> syncs_;
};

}  // namespace gui
