// The form of the settings page: host name, token (masked), the three
// pictures that show where a token is made, and "Submit". Fields are checked
// only when "Submit" is pressed; editing a field takes its error text away
// until then. Enter in a field does nothing. The appearance (System, Light or
// Dark) and the notifications switch are not submitted: they apply and are
// kept as soon as they are changed.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

Item {
    id: form
    objectName: "serverPrefsForm"

    // The entered values worked: the page may close.
    signal accepted

    ServerPrefsState {
        id: prefs
        objectName: "serverPrefsState"
        onAccepted: form.accepted()
        onRejected: message => form.ApplicationWindow.window.showSnackBar(message)
    }

    Connections {
        target: ColorSchemeState
        function onFailed(message: string) {
            form.ApplicationWindow.window.showSnackBar(message)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 0

        Label {
            Layout.fillWidth: true
            Layout.bottomMargin: 8
            text: "Canvas server hostname"
            font: Theme.titleMedium
            color: Theme.contentOnSurface
        }
        FormField {
            id: hostname
            Layout.fillWidth: true
            fieldName: "hostnameField"
            text: prefs.initialHostname
            placeholderText: prefs.hostnameHint
            errorText: prefs.hostnameError
            onTextChanged: prefs.clearHostnameError()
            inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhUrlCharacters
        }

        Label {
            Layout.fillWidth: true
            Layout.topMargin: 16
            Layout.bottomMargin: 8
            text: "Canvas API token"
            font: Theme.titleMedium
            color: Theme.contentOnSurface
        }
        FormField {
            id: token
            Layout.fillWidth: true
            fieldName: "tokenField"
            text: prefs.initialToken
            placeholderText: prefs.tokenHint
            errorText: prefs.tokenError
            onTextChanged: prefs.clearTokenError()
            echoMode: TextInput.Password
            inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        }

        // After a failed try: what the snack bar said, and beneath it why,
        // until a field is edited.
        Label {
            objectName: "rejectedHeading"
            Layout.fillWidth: true
            Layout.topMargin: 12
            visible: prefs.rejectedReason !== ""
            text: prefs.rejectedHeading
            wrapMode: Text.Wrap
            font: Theme.titleSmall
            color: Theme.error
        }
        Label {
            objectName: "rejectedReason"
            Layout.fillWidth: true
            visible: prefs.rejectedReason !== ""
            text: prefs.rejectedReason
            wrapMode: Text.Wrap
            font: Theme.bodyMedium
            color: Theme.error
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 16
            spacing: 16
            Label {
                id: requestsLabel
                Layout.fillWidth: true
                text: "Requests to Canvas at once"
                font: Theme.titleMedium
                color: Theme.contentOnSurface
                wrapMode: Text.Wrap
            }
            SpinBox {
                id: requests
                objectName: "requestsField"
                from: prefs.minRequests
                to: prefs.maxRequests
                value: prefs.initialRequests
                Accessible.name: requestsLabel.text
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 16
            spacing: 16
            Label {
                id: appearanceLabel
                Layout.fillWidth: true
                text: "Appearance"
                font: Theme.titleMedium
                color: Theme.contentOnSurface
                wrapMode: Text.Wrap
            }
            Repeater {
                model: [
                    { choice: "system", text: "System" },
                    { choice: "light", text: "Light" },
                    { choice: "dark", text: "Dark" }
                ]
                delegate: RadioButton {
                    required property var modelData
                    objectName: "appearance_" + modelData.choice
                    text: modelData.text
                    checked: ColorSchemeState.choice === modelData.choice
                    onClicked: ColorSchemeState.choice = modelData.choice
                    Accessible.name: text
                    Accessible.description: appearanceLabel.text
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 16
            spacing: 16
            Label {
                id: notifyLabel
                Layout.fillWidth: true
                text: "Notify me of new work to grade"
                font: Theme.titleMedium
                color: Theme.contentOnSurface
                wrapMode: Text.Wrap
            }
            Switch {
                objectName: "notifyField"
                checked: prefs.notifyNewWork
                onToggled: prefs.notifyNewWork = checked
                Accessible.name: notifyLabel.text
            }
        }

        // The three pictures share the width equally, with equal gaps before,
        // between and after them.
        Item {
            id: pictures
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 16
            Layout.bottomMargin: 16

            readonly property real gap: 16
            readonly property real pictureWidth: (width - 4 * gap) / 3

            Repeater {
                model: ["canvas_dash", "canvas_settings", "canvas_token"]
                delegate: Image {
                    required property string modelData
                    required property int index
                    objectName: modelData
                    x: pictures.gap + index * (pictures.pictureWidth + pictures.gap)
                    width: pictures.pictureWidth
                    height: pictures.height
                    source: "assets/" + modelData + ".png"
                    fillMode: Image.PreserveAspectFit
                    smooth: true
                    mipmap: true
                }
            }
        }

        PillButton {
            objectName: "submitButton"
            // At the right: the snack bar shows at the bottom centre.
            Layout.alignment: Qt.AlignRight
            text: "Submit"
            filled: true
            // Storing and trying the values takes a round trip: not twice at once.
            enabled: !prefs.busy
            busy: prefs.busy
            onClicked: prefs.submit(hostname.text, token.text, requests.value)
        }
    }
}
