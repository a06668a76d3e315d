#include "platform/ui/max_characters.h"

#include "platform/sys/formats.h"

#include <QLineEdit>
#include <QTimer>
#include <QValidator>
#include <utility>

namespace lembrix::platform {

namespace {

qsizetype characterCount(const QString& text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!(text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate()))
            ++count;
    return count;
}

// The edit takes the text and cursor that validate() hands back when it
// answers Acceptable: one line, cut to size just before the cursor, which
// stands at the end of what was inserted.
class MaxCharacters : public QValidator {
public:
    MaxCharacters(int characters, std::function<void()> onCut, QObject* parent)
        : QValidator(parent), max_(characters), onCut_(std::move(onCut)) {}

    State validate(QString& text, int& pos) const override {
        const QString line = oneLine(text);
        if (line != text)
            text = line;
        qsizetype excess = characterCount(text) - max_;
        if (excess <= 0)
            return Acceptable;
        while (excess > 0 && pos > 0) {
            const bool pair =
                pos > 1 && text[pos - 1].isLowSurrogate() && text[pos - 2].isHighSurrogate();
            const int width = pair ? 2 : 1;
            text.remove(pos - width, width);
            pos -= width;
            --excess;
        }
        if (excess > 0)
            return Invalid;
        if (onCut_) // once the edit holds the text it was told
            QTimer::singleShot(0, parent(), onCut_);
        return Acceptable;
    }

private:
    int max_;
    std::function<void()> onCut_;
};

} // namespace

void setMaxCharacters(QLineEdit* edit, int characters, std::function<void()> onCut) {
    // The edit's own limit cuts a paste silently before the validator sees
    // it: it stays at its default, far above any limit here.
    edit->setValidator(new MaxCharacters(characters, std::move(onCut), edit));
}

} // namespace lembrix::platform
