#include "platform/ui/max_characters.h"

#include <QLineEdit>
#include <QValidator>

namespace lembrix::platform {

namespace {

class MaxCharacters : public QValidator {
public:
    MaxCharacters(int characters, QObject* parent) : QValidator(parent), max_(characters) {}

    State validate(QString& text, int&) const override {
        return text.toUcs4().size() <= max_ ? Acceptable : Invalid;
    }

private:
    int max_;
};

} // namespace

void setMaxCharacters(QLineEdit* edit, int characters) {
    edit->setMaxLength(2 * characters); // room for surrogate pairs
    edit->setValidator(new MaxCharacters(characters, edit));
}

} // namespace lembrix::platform
