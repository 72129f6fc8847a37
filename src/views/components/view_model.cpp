/*
 * Looks up the application state's notifier once, when a view model is constructed, and ties
 * update callbacks to the life of the receiving QObject.
 */
#include "views/components/view_model.h"

#include "app/server_info_notifier.h"
#include "views/shell/app_state.h"

namespace velmora {

ServerInfoNotifier* ViewModel::currentNotifier() {
    AppState* state = AppState::instance();
    return state ? &state->notifier() : nullptr;
}

ViewModel::ViewModel()
    : m_notifier(currentNotifier()) {}

void ViewModel::followChanges(QObject* receiver, std::function<void()> update) const {
    if (m_notifier)
        QObject::connect(m_notifier, &ServerInfoNotifier::changed, receiver, std::move(update));
}

} // namespace velmora
