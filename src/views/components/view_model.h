#pragma once

#include <functional>

class QObject;

namespace velmora {

class ServerInfoNotifier;

// What the view models start from: the application state, found once as the
// model is made (the notifier of the AppState that main made). A model made
// while no AppState exists has none: it shows nothing and its operations do
// nothing. It sits beside the model's Qt base (QObject or a list model).
class ViewModel {
public:
    // The notifier of the current AppState; null while there is none.
    static ServerInfoNotifier* currentNotifier();

protected:
    ViewModel();
    ~ViewModel() = default;
    ViewModel(const ViewModel&) = delete;
    ViewModel& operator=(const ViewModel&) = delete;

    // Null when the model was made with no application state.
    ServerInfoNotifier* notifier() const { return m_notifier; }
    // Calls `update` after each change of what the screens show
    // (ServerInfoNotifier::changed) while `receiver` lives; does nothing
    // without an application state.
    void followChanges(QObject* receiver, std::function<void()> update) const;

private:
    ServerInfoNotifier* const m_notifier;
};

} // namespace velmora
