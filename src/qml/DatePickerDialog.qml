import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import KovraDunel

// A Material date picker over a C++ DatePickerForm, in Brazilian Portuguese: help text, the chosen
// day as headline, a month grid starting on Sunday with arrows to page through the allowed range, and
// "Cancelar" / "OK".
AppDialog {
    id: dialog
    required property DatePickerForm form
    dialogForm: form
    objectName: "datePickerDialog"
    padding: 0
    topPadding: 0
    readonly property var brLocale: Qt.locale("pt_BR")
    // The month the grid shows (1-12), paged with the arrows.
    property int shownYear: form.selectedYear
    property int shownMonth: form.selectedMonth
    readonly property bool canGoBack: shownYear * 12 + shownMonth > form.firstYear * 12 + form.firstMonth
    readonly property bool canGoForward: shownYear * 12 + shownMonth < form.lastYear * 12 + form.lastMonth

    function page(step) {
        const index = shownYear * 12 + (shownMonth - 1) + step
        shownYear = Math.floor(index / 12)
        shownMonth = index % 12 + 1
    }

    header: ColumnLayout {
        spacing: 0
        Label {
            objectName: "datePickerHelp"
            text: dialog.form.helpText
            Layout.leftMargin: 24
            Layout.topMargin: 16
            font.pixelSize: 12
            font.weight: Font.Medium
            color: Theme.textOnSurfaceVariant
        }
        Label {
            objectName: "datePickerHeadline"
            text: dialog.form.headline
            Layout.leftMargin: 24
            Layout.topMargin: 20
            Layout.bottomMargin: 12
            font.pixelSize: 32
            color: Theme.textOnSurface
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.outlineVariant }
    }

    ColumnLayout {
        anchors.fill: parent
        implicitWidth: 328
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 12
            Label {
                objectName: "datePickerMonth"
                text: dialog.form.monthTitle(dialog.shownYear, dialog.shownMonth)
                font.pixelSize: 14
                font.weight: Font.Medium
                color: Theme.textOnSurfaceVariant
                Layout.fillWidth: true
            }
            IconButton {
                iconName: "chevron_left"
                enabled: dialog.canGoBack
                onClicked: dialog.page(-1)
            }
            IconButton {
                iconName: "chevron_right"
                enabled: dialog.canGoForward
                onClicked: dialog.page(1)
            }
        }
        DayOfWeekRow {
            objectName: "datePickerWeekdays"
            // QLocale is a valid property type that Qt 6.4's qmllint does not know.
            locale: dialog.brLocale // qmllint disable type
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            delegate: Label {
                required property string narrowName
                text: narrowName
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 13
                color: Theme.textOnSurface
            }
        }
        MonthGrid {
            id: grid
            locale: dialog.brLocale // qmllint disable type
            year: dialog.shownYear
            month: dialog.shownMonth - 1
            Layout.fillWidth: true
            Layout.preferredHeight: 6 * 40 + 5 * spacing
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.bottomMargin: 8
            // Delegates reach ids outside their component (valid QML); Qt 6.4's qmllint cannot follow that.
            delegate: Item {
                id: cell
                objectName: inMonth ? "day_" + day : ""
                required property int day
                required property int month
                required property int year
                required property bool today
                readonly property bool inMonth: month === grid.month // qmllint disable unqualified
                readonly property bool allowed: dialog.form.selectable(year, month + 1, day) // qmllint disable unqualified
                readonly property bool chosen: dialog.form.selectedYear === year // qmllint disable unqualified
                                               && dialog.form.selectedMonth === month + 1 && dialog.form.selectedDay === day
                implicitWidth: 40
                implicitHeight: 40
                // Days of the neighbouring months keep their cells, so each day stays in its weekday column.
                opacity: inMonth ? 1 : 0
                Rectangle {
                    anchors.centerIn: parent
                    width: 40
                    height: 40
                    radius: 20
                    color: cell.chosen ? Theme.primary : "transparent"
                    border.width: cell.today && !cell.chosen ? 1 : 0
                    border.color: Theme.primary
                }
                Label {
                    anchors.centerIn: parent
                    text: cell.day
                    font.pixelSize: 14
                    color: cell.chosen ? Theme.textOnPrimary
                          : !cell.allowed ? Theme.outlineVariant
                          : cell.today ? Theme.primary : Theme.textOnSurface
                }
                // A mouse area, not a tap handler: it takes the press, so no press inside the picker
                // is taken for a press outside it and reaches the dialogs and the list below.
                MouseArea {
                    anchors.fill: parent
                    enabled: cell.allowed && cell.inMonth
                    cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: dialog.form.select(cell.year, cell.month + 1, cell.day) // qmllint disable unqualified
                }
            }
        }
    }

    footer: DialogButtonBox {
        background: Item {}
        Button {
            objectName: "datePickerCancel"
            text: "Cancelar"
            flat: true
            onClicked: dialog.form.reject()
        }
        Button {
            objectName: "datePickerOk"
            text: "OK"
            flat: true
            onClicked: dialog.form.accept()
        }
    }
}
