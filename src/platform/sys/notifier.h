#pragma once
// The desktop's notification service: one notification at a time, with
// actions, withdrawn by the program or dismissed by the person.
#include <QString>
#include <functional>
#include <vector>

namespace lembrix::platform {

class Notifier {
public:
    struct Action {
        QString key; // "default" is the click on the notification itself
        QString label;
    };
    // A critical notification stays on show, resident, until it is withdrawn
    // or the person dismisses it; a normal one as the service likes.
    enum class Urgency { Normal, Critical };
    virtual ~Notifier() = default;
    // Shows a notification in place of the one on show, if any. Where no
    // service runs, nothing shows and nothing fails.
    virtual void notify(const QString& summary, const QString& body,
                        const std::vector<Action>& actions, Urgency urgency) = 0;
    // Withdraws the notification on show, if any.
    virtual void withdraw() = 0;

    // The person chose an action of the notification on show.
    std::function<void(const QString& key)> onAction;
};

} // namespace lembrix::platform
