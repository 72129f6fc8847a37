// The application root: the window, the Material look taken from Theme, the
// page stack with the home page at its bottom, the one snack bar, and the
// question asked before quitting with grading changes not yet on Canvas.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora

ApplicationWindow {
    id: window
    objectName: "velmoraWindow"
    title: "Velmora"
    width: 1200
    height: 800
    minimumWidth: 640
    minimumHeight: 480
    visible: true

    Material.theme: ColorSchemeState.dark ? Material.Dark : Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.surface
    Material.foreground: Theme.contentOnSurface
    font: Theme.bodyLarge
    color: Theme.surface

    // Every Theme colour follows the light or dark choice.
    Binding {
        target: Theme
        property: "dark"
        value: ColorSchemeState.dark
    }

    // Set once the user chose to quit with changes not yet saved.
    property bool quitAnyway: false

    // Shows `message` at the bottom of the window for the usual time. When
    // Canvas refused the token, the bar offers the settings page.
    function showSnackBar(message: string) {
        snackAction = null
        snackBar.show(message, AppState.snackBarDuration,
                      AppState.isTokenRefusal(message) ? "Settings" : "")
    }

    // What the snack bar's action button does when it is not "Settings".
    property var snackAction: null

    // Shows `message` with an action button ("Undo") that calls `callback`.
    function showSnackBarWithAction(message: string, action: string, callback) {
        snackAction = callback
        snackBar.show(message, AppState.snackBarDuration, action)
    }

    // Opens the settings page on top, unless it is on top already.
    function openSettings() {
        if (stack.currentItem && stack.currentItem.objectName === "serverPrefsView")
            return
        stack.push(serverPrefs)
    }

    // Opens the user's queue across the courses on top, unless it is on top already.
    function openMyQueue() {
        if (stack.currentItem && stack.currentItem.objectName === "myQueuePage")
            return
        stack.push(myQueue)
    }

    onClosing: close => {
        if (quitAnyway || AppState.unsavedChanges() === 0)
            return
        close.accepted = false
        unsavedDialog.text = AppState.unsavedText()
        unsavedDialog.open()
    }

    Connections {
        target: AppState
        function onFailed(message: string) {
            window.showSnackBar(message)
        }
        // Left alone, the colleague keeps the claim.
        function onTakeoverOffered(message: string, courseId: string, group: bool,
                                   entryId: string) {
            window.snackAction = () => AppState.takeOver(courseId, group, entryId)
            snackBar.showWithDismiss(message, 2 * AppState.snackBarDuration, "Take over", "Leave")
        }
        function onMyQueueAsked() {
            window.openMyQueue()
        }
    }

    // Keys that work on every page: back, reload what the page shows, quit
    // (which still asks when changes are not saved).
    Shortcut {
        sequences: ["Escape", "Alt+Left"]
        onActivated: {
            if (stack.depth > 1 && !stack.busy)
                stack.pop()
        }
    }
    Shortcut {
        sequences: ["Ctrl+R", "F5"]
        onActivated: {
            if (stack.currentItem && typeof stack.currentItem.reload === "function")
                stack.currentItem.reload()
        }
    }
    // Ctrl+M: my queue across the courses.
    Shortcut {
        sequence: "Ctrl+M"
        onActivated: {
            if (!stack.busy)
                window.openMyQueue()
        }
    }
    Shortcut {
        sequence: "Ctrl+Q"
        context: Qt.ApplicationShortcut
        onActivated: window.close()
    }

    // Undo and redo of this run's own changes of the course the page shows.
    // A text field with the focus keeps its own Ctrl+Z.
    readonly property string pageCourseId: stack.currentItem && stack.currentItem.courseId
                                           ? stack.currentItem.courseId : ""
    function replay(back: bool) {
        const focused = window.activeFocusItem
        if (pageCourseId !== "" && !(focused && focused.cursorPosition !== undefined))
            replayCourse(pageCourseId, back)
    }
    // The snack bar says what was done, and offers the way back.
    function replayCourse(courseId: string, back: bool) {
        const message = back ? AppState.undo(courseId) : AppState.redo(courseId)
        if (message === "")
            return
        if (back ? AppState.canRedo(courseId) : AppState.canUndo(courseId))
            showSnackBarWithAction(message, back ? "Redo" : "Undo",
                                   () => window.replayCourse(courseId, !back))
        else
            showSnackBar(message)
    }
    Shortcut {
        sequence: "Ctrl+Z"
        enabled: window.pageCourseId !== ""
        onActivated: window.replay(true)
    }
    Shortcut {
        sequences: ["Ctrl+Shift+Z", "Ctrl+Y"]
        enabled: window.pageCourseId !== ""
        onActivated: window.replay(false)
    }
    // F6 brings the keyboard to the snack bar's buttons.
    Shortcut {
        sequence: "F6"
        enabled: snackBar.opened
        onActivated: snackBar.takeFocus()
    }

    StackView {
        id: stack
        objectName: "pageStack"
        anchors.fill: parent
        initialItem: VelmoraHomePage {}
    }

    SnackBar {
        id: snackBar
        objectName: "snackBar"
        clearance: stack.currentItem && stack.currentItem.snackBarClearance !== undefined
                   ? stack.currentItem.snackBarClearance : 0
        onActionTriggered: {
            const action = window.snackAction
            window.snackAction = null
            if (action)
                action()
            else
                window.openSettings()
        }
    }

    Component {
        id: serverPrefs
        ServerPrefsView {}
    }
    Component {
        id: myQueue
        MyQueuePage {}
    }

    Dialog {
        id: unsavedDialog
        objectName: "unsavedDialog"

        property string text

        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        Overlay.modal: Theme.modalScrim
        title: "Quit Velmora?"
        Label {
            text: unsavedDialog.text
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "waitButton"
                text: "Wait"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "quitAnywayButton"
                text: "Quit anyway"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: {
            window.quitAnyway = true
            window.close()
        }
    }
}
