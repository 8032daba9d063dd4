pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A labelled drop-down of the reports screen: the label above, the entries below, long entries cut
// with an ellipsis. It shows `currentIndex` (or `shownText` when given) and reports the user's choice.
ColumnLayout {
    id: choice
    property string label
    // The texts to choose from: a QStringList, which Qt 6.4's qmllint will not assign to a list<string>.
    property var entries: []
    property int currentIndex: 0
    property string shownText: ""
    signal chosen(int index)
    spacing: 4

    Label {
        text: choice.label
        font.pixelSize: 12
        color: Theme.textOnSurfaceVariant
        Layout.fillWidth: true
    }
    ComboBox {
        id: box
        objectName: choice.objectName + "Box"
        model: choice.entries
        currentIndex: choice.currentIndex
        displayText: choice.shownText.length > 0 ? choice.shownText : currentText
        Layout.fillWidth: true
        onActivated: index => choice.chosen(index)
        delegate: ItemDelegate {
            id: entry
            required property int index
            required property string modelData
            objectName: choice.objectName + "Entry_" + index
            width: box.width
            highlighted: box.highlightedIndex === index
            contentItem: Label {
                text: entry.modelData
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
            }
        }
        contentItem: Label {
            leftPadding: 12
            rightPadding: box.indicator.width + 4
            text: box.displayText
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
    }
}
