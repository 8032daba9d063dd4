import QtQuick
import QtQuick.Controls

// A Material 3 outlined text field: the label rests inside the outline and floats onto its top edge
// while the field has focus or text. One line, several lines, or hidden with "•".
// The field never writes its own `text`: the owner binds it to the form and writes each edit, reported
// by `edited`, back to the form, so the field always shows what the form holds.
Item {
    id: root
    property string label
    property string text
    property bool enabled: true
    property int lines: 1
    property bool obscureText: false
    property string keyboard: ""          // "", "number", "digits", "phone", "email"
    property string leadingIcon: ""
    property alias trailing: trailingSlot.data
    property string errorText: ""
    // A compact field (40 high, smaller type) for forms with many inputs.
    property bool dense: false
    // The colour behind the field, painted behind the floating label where it cuts the outline.
    property color surfaceColor: Theme.surface
    readonly property bool multiLine: lines > 1 && !obscureText
    readonly property Item input: multiLine ? area : line
    readonly property bool floating: input.activeFocus || text.length > 0
    // For a form that leads Tab itself (a list that makes its rows only as they come into view): Tab
    // and Shift+Tab then report `tabbed` instead of moving along the window's focus chain.
    property bool leadsTab: false
    signal edited(string text)
    signal accepted()
    signal tabbed(bool forward)

    implicitWidth: 280
    implicitHeight: 8 + box.height + (errorText.length > 0 ? errorLabel.implicitHeight + 4 : 0)
    opacity: enabled ? 1 : 0.6
    activeFocusOnTab: false

    function forceActiveFocus() { input.forceActiveFocus() }

    function moveFocus(event, forward) {
        if (root.leadsTab) {
            root.tabbed(forward)
            event.accepted = true
            return
        }
        const next = area.nextItemInFocusChain(forward)
        if (next && next !== area)
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
        event.accepted = true
    }

    onTextChanged: show()
    Component.onCompleted: show()

    function show() {
        if (line.text !== text) line.text = text
        if (area.text !== text) area.text = text
    }
    // Tells the owner about an edit, then shows what the form kept (an owner may refuse or change it).
    function report(typed) {
        edited(typed)
        show()
    }

    Rectangle {
        id: box
        y: 8
        width: parent.width
        height: root.multiLine ? Math.max(56, root.lines * 20 + 32) : (root.dense ? 40 : 56)
        radius: 4
        color: "transparent"
        border.width: root.input.activeFocus ? 2 : 1
        border.color: root.errorText.length > 0 ? Theme.error
                     : root.input.activeFocus ? Theme.primary
                     : (hover.hovered && root.enabled ? Theme.textOnSurface : Theme.outline)
        HoverHandler { id: hover }

        Icon {
            id: lead
            visible: root.leadingIcon.length > 0
            name: root.leadingIcon
            x: 12
            anchors.verticalCenter: parent.verticalCenter
        }

        TextField {
            id: line
            visible: !root.multiLine
            enabled: root.enabled && !root.multiLine
            x: lead.visible ? 40 : 0
            width: parent.width - x - 4 - trailingSlot.width
            leftPadding: 12
            anchors.verticalCenter: parent.verticalCenter
            background: Item {}
            topPadding: root.dense ? 4 : 8
            bottomPadding: root.dense ? 4 : 8
            font.pixelSize: root.dense ? 14 : 16
            color: Theme.textOnSurface
            echoMode: root.obscureText ? TextInput.Password : TextInput.Normal
            passwordCharacter: "•"
            inputMethodHints: root.keyboard === "number" ? Qt.ImhFormattedNumbersOnly
                             : root.keyboard === "digits" ? Qt.ImhDigitsOnly
                             : root.keyboard === "phone" ? Qt.ImhDialableCharactersOnly
                             : root.keyboard === "email" ? Qt.ImhEmailCharactersOnly : Qt.ImhNone
            onTextEdited: root.report(text)
            onAccepted: root.accepted()
            Keys.onTabPressed: event => {
                if (root.leadsTab)
                    root.moveFocus(event, !(event.modifiers & Qt.ShiftModifier))
                else
                    event.accepted = false
            }
            Keys.onBacktabPressed: event => {
                if (root.leadsTab)
                    root.moveFocus(event, false)
                else
                    event.accepted = false
            }
        }

        ScrollView {
            id: areaScroll
            visible: root.multiLine
            // While its text fits, the field leaves the mouse wheel to the form that scrolls around it.
            wheelEnabled: contentHeight > availableHeight
            x: 2
            y: 10
            width: parent.width - 8
            height: parent.height - 16
            TextArea {
                id: area
                enabled: root.enabled && root.multiLine
                background: Item {}
                wrapMode: TextEdit.Wrap
                font.pixelSize: 16
                color: Theme.textOnSurface
                topPadding: 6
                leftPadding: 10
                onTextChanged: if (root.multiLine && root.text !== text) root.report(text)
                // Tab moves between the fields of a form, as in a one-line field; it types no tab.
                Keys.onTabPressed: event => root.moveFocus(event, !(event.modifiers & Qt.ShiftModifier))
                Keys.onBacktabPressed: event => root.moveFocus(event, false)
            }
        }

        Row {
            id: trailingSlot
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
        }

        // The label, floating onto the outline with a patch of background behind it.
        Rectangle {
            id: notch
            x: root.floating ? 10 : (lead.visible ? 40 : 12)
            y: root.floating ? -height / 2 : (root.multiLine ? 14 : (box.height - height) / 2)
            // A long label in a narrow field is set smaller (then elided) rather than cut at the outline.
            readonly property real room: box.width - x - 8 - (root.floating ? 0 : trailingSlot.width + 4)
            width: Math.max(0, Math.min(labelText.implicitWidth + 8, room))
            height: labelText.implicitHeight
            color: root.floating ? root.surfaceColor : "transparent"
            Behavior on y { NumberAnimation { duration: 120 } }
            Text {
                id: labelText
                anchors.centerIn: parent
                width: Math.max(0, notch.width - 8)
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 11
                elide: Text.ElideRight
                text: root.label
                font.pixelSize: root.floating ? 12 : (root.dense ? 14 : 16)
                color: root.errorText.length > 0 ? Theme.error
                      : root.input.activeFocus ? Theme.primary : Theme.textOnSurfaceVariant
            }
        }
    }

    Text {
        id: errorLabel
        visible: root.errorText.length > 0
        anchors.top: box.bottom
        anchors.topMargin: 4
        x: 16
        width: parent.width - 32
        text: root.errorText
        color: Theme.error
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }
}
