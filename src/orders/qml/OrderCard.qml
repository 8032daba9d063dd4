import QtQuick
import QtQuick.Controls
import KovraDunel

// One work order: badge, customer, status and technician, due date (red when overdue, deep orange
// when due soon), equipment, complaint, and the quick actions the user's rights allow.
Rectangle {
    id: cardItem
    // The list model's roles for this order's row.
    required property int index
    required property string badge
    required property string title
    required property string statusLine
    required property string dueLabel
    required property string dueStyle
    required property string equipment
    required property string complaint
    required property bool showClaim
    required property bool showReassign
    required property bool showStatusMenu
    // On narrow cards the actions move under the texts so the lines keep their width.
    readonly property bool compact: width < 720
    objectName: "orderCard_" + badge
    implicitHeight: layout.implicitHeight + 24
    radius: 12
    color: tap.pressed ? Theme.surfaceContainer : Theme.surfaceContainerLow
    border.width: 1
    border.color: Theme.outlineVariant

    TapHandler {
        id: tap
        onTapped: Orders.startShowOrder(cardItem.index)
    }

    // Plain positioners rather than layouts: the text column must always take the width the
    // actions leave, also after the window changes between wide and narrow.
    Column {
        id: layout
        x: 16
        y: 12
        width: parent.width - 28
        spacing: 4

        Item {
            id: topRow
            width: parent.width
            height: Math.max(texts.implicitHeight, badge.height + 2)
            Rectangle {
                id: badge
                y: 2
                width: Math.max(44, badgeText.implicitWidth + 16)
                height: 44
                radius: 22
                color: Theme.primaryContainer
                Label {
                    id: badgeText
                    anchors.centerIn: parent
                    text: cardItem.badge
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: Theme.textOnPrimaryContainer
                }
            }
            ActionsRow {
                id: inlineActions
                visible: !cardItem.compact
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
            }
            Column {
                id: texts
                x: badge.width + 16
                width: topRow.width - x - (inlineActions.visible ? inlineActions.width + 8 : 0)
                spacing: 2
                Label {
                    objectName: "cardTitle"
                    width: parent.width
                    text: cardItem.title
                    font.pixelSize: 16
                    font.weight: Font.Medium
                    color: Theme.textOnSurface
                    elide: Text.ElideRight
                }
                Label {
                    width: parent.width
                    text: cardItem.statusLine
                    font.pixelSize: 14
                    color: Theme.textOnSurfaceVariant
                    elide: Text.ElideRight
                }
                Label {
                    objectName: "dueLine"
                    width: parent.width
                    text: cardItem.dueLabel
                    font.pixelSize: 14
                    font.weight: cardItem.dueStyle === "normal" ? Font.Normal : Font.Bold
                    color: cardItem.dueStyle === "overdue" ? Theme.error
                          : cardItem.dueStyle === "soon" ? Theme.dueSoon : Theme.textOnSurfaceVariant
                    // Wrapped, never cut: the date is what the line is for.
                    wrapMode: Text.Wrap
                }
                Label {
                    width: parent.width
                    visible: text.length > 0
                    text: cardItem.equipment
                    font.pixelSize: 14
                    color: Theme.textOnSurfaceVariant
                    elide: Text.ElideRight
                }
                Label {
                    width: parent.width
                    visible: text.length > 0
                    text: cardItem.complaint
                    font.pixelSize: 14
                    color: Theme.textOnSurfaceVariant
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
        }
        ActionsRow {
            anchors.right: parent.right
            visible: cardItem.compact && (cardItem.showClaim || cardItem.showReassign
                                          || cardItem.showStatusMenu)
        }
    }

    // The ids of the card, across the inline component's boundary (valid QML); Qt 6.4's qmllint cannot follow that.
    component ActionsRow: Row {
            spacing: 0
            Button {
                objectName: "claimButton"
                visible: cardItem.showClaim // qmllint disable unqualified
                flat: true
                anchors.verticalCenter: parent.verticalCenter
                contentItem: Row {
                    spacing: 8
                    Icon { name: "assignment_ind"; size: 18; color: Theme.primary; anchors.verticalCenter: parent.verticalCenter }
                    Label {
                        text: "Pegar para mim"
                        color: Theme.primary
                        font.pixelSize: 14
                        font.weight: Font.Medium
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                onClicked: Orders.startClaim(cardItem.index) // qmllint disable unqualified
            }
            IconButton {
                objectName: "reassignButton"
                visible: cardItem.showReassign // qmllint disable unqualified
                iconName: "supervisor_account"
                tip: "Atribuir/reatribuir técnico"
                anchors.verticalCenter: parent.verticalCenter
                onClicked: Orders.startReassign(cardItem.index) // qmllint disable unqualified
            }
            IconButton {
                id: menuButton
                objectName: "statusMenuButton"
                visible: cardItem.showStatusMenu // qmllint disable unqualified
                iconName: "more_vert"
                anchors.verticalCenter: parent.verticalCenter
                onClicked: statusMenu.open()
                AppMenu {
                    id: statusMenu
                    y: menuButton.height
                    Repeater {
                        model: Orders.list.statusMenuEntries()
                        // Delegates reach ids outside their component (valid QML); Qt 6.4's qmllint cannot follow that.
                        delegate: MenuItem {
                            required property string modelData
                            text: modelData
                            onTriggered: Orders.startChangeStatus(cardItem.index, modelData) // qmllint disable unqualified
                        }
                    }
                }
            }
        }
}
