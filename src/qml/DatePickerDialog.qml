pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import KovraDunel

// A Material date picker over a C++ DatePickerForm, in Brazilian Portuguese: help text, the chosen
// day as headline, an entry field for a typed dd/mm/aaaa date, a month grid starting on Sunday with
// arrows to page through the allowed range, a year view behind the month's title, and "Cancelar" /
// "OK". The calendar takes the keys: arrows move the day (a week up and down), Page Up and Page Down
// the month (with Shift the year), Enter picks; in the year view arrows move the year and Enter goes
// back to the month.
AppDialog {
    id: dialog
    required property DatePickerForm form
    dialogForm: form
    objectName: "datePickerDialog"
    padding: 0
    topPadding: 0
    // A QLocale, which Qt 6.4's QML names no type for.
    readonly property var brLocale: Qt.locale("pt_BR")
    readonly property int cellSize: 40
    readonly property int yearColumns: 3

    // The calendar, not the entry field, has the keys when the picker opens.
    initialFocus: calendar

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

        OutlinedField {
            objectName: "datePickerEntry"
            label: "Data (dd/mm/aaaa)"
            dense: true
            surfaceColor: dialog.surfaceColor
            text: dialog.form.entryText
            errorText: dialog.form.entryError
            onEdited: typed => dialog.form.entryText = typed
            onAccepted: dialog.form.submit()
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 4
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 4
            // The month's title opens the year view (and closes it again).
            AbstractButton {
                id: monthButton
                objectName: "datePickerYearButton"
                focusPolicy: Qt.StrongFocus
                leftPadding: 12
                rightPadding: 4
                implicitHeight: 40
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                Accessible.name: dialog.form.yearView ? "Voltar ao mês" : "Escolher o ano"
                onClicked: {
                    dialog.form.yearView = !dialog.form.yearView
                    calendar.forceActiveFocus()
                }
                background: Rectangle {
                    radius: 20
                    color: monthButton.down ? "#1F006A67" : monthButton.hovered ? "#14006A67" : "transparent"
                }
                contentItem: Row {
                    spacing: 2
                    Label {
                        objectName: "datePickerMonth"
                        text: dialog.form.shownTitle
                        font.pixelSize: 14
                        font.weight: Font.Medium
                        color: Theme.textOnSurfaceVariant
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Icon {
                        name: dialog.form.yearView ? "arrow_drop_up" : "arrow_drop_down"
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
            Item { Layout.fillWidth: true }
            IconButton {
                objectName: "datePickerPrevious"
                visible: !dialog.form.yearView
                iconName: "chevron_left"
                tip: "Mês anterior"
                enabled: dialog.form.canPageBack
                onClicked: dialog.form.page(-1)
            }
            IconButton {
                objectName: "datePickerNext"
                visible: !dialog.form.yearView
                iconName: "chevron_right"
                tip: "Próximo mês"
                enabled: dialog.form.canPageForward
                onClicked: dialog.form.page(1)
            }
        }

        // The calendar: the month grid or the year view, and the keys of both.
        Item {
            id: calendar
            objectName: "datePickerCalendar"
            activeFocusOnTab: true
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.bottomMargin: 8
            Layout.preferredHeight: weekdays.implicitHeight + 6 * dialog.cellSize

            Keys.onPressed: event => {
                const form = dialog.form
                const years = form.yearView
                switch (event.key) {
                case Qt.Key_Left: years ? form.moveYear(-1) : form.moveDay(-1); break
                case Qt.Key_Right: years ? form.moveYear(1) : form.moveDay(1); break
                case Qt.Key_Up: years ? form.moveYear(-dialog.yearColumns) : form.moveDay(-7); break
                case Qt.Key_Down: years ? form.moveYear(dialog.yearColumns) : form.moveDay(7); break
                // Page Up and Page Down: a month (with Shift, a year); in the year view, four rows.
                case Qt.Key_PageUp:
                    years ? form.moveYear(-4 * dialog.yearColumns)
                          : (event.modifiers & Qt.ShiftModifier) ? form.moveYear(-1) : form.moveMonth(-1)
                    break
                case Qt.Key_PageDown:
                    years ? form.moveYear(4 * dialog.yearColumns)
                          : (event.modifiers & Qt.ShiftModifier) ? form.moveYear(1) : form.moveMonth(1)
                    break
                case Qt.Key_Return:
                case Qt.Key_Enter:
                    years ? form.chooseYear(form.selectedYear) : form.submit()
                    break
                default:
                    return
                }
                event.accepted = true
            }

            ColumnLayout {
                anchors.fill: parent
                spacing: 0
                visible: !dialog.form.yearView
                DayOfWeekRow {
                    id: weekdays
                    objectName: "datePickerWeekdays"
                    // Qt 6.4's qmllint knows no type for QLocale, the type of this valid binding.
                    locale: dialog.brLocale // qmllint disable type
                    Layout.fillWidth: true
                    delegate: Label {
                        required property string narrowName
                        text: narrowName
                        horizontalAlignment: Text.AlignHCenter
                        font.pixelSize: 13
                        color: Theme.textOnSurface
                    }
                }
                // Empty cells up to the weekday of the 1st, then the days: a month that starts on
                // Sunday starts on the first row.
                Grid {
                    id: days
                    objectName: "datePickerDays"
                    columns: 7
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    readonly property real cellWidth: width / 7
                    Repeater {
                        model: dialog.form.leadingBlanks + dialog.form.shownDays
                        delegate: Item {
                            id: cell
                            required property int index
                            readonly property int day: index - dialog.form.leadingBlanks + 1
                            readonly property bool inMonth: day >= 1
                            readonly property int year: dialog.form.shownYear
                            readonly property int month: dialog.form.shownMonth
                            readonly property bool allowed: inMonth && dialog.form.selectable(year, month, day)
                            readonly property bool chosen: inMonth && dialog.form.selectedYear === year
                                                           && dialog.form.selectedMonth === month && dialog.form.selectedDay === day
                            readonly property bool today: inMonth && dialog.form.isToday(year, month, day)
                            objectName: inMonth ? "day_" + day : ""
                            width: days.cellWidth
                            height: dialog.cellSize
                            Rectangle {
                                visible: cell.inMonth
                                anchors.centerIn: parent
                                width: dialog.cellSize
                                height: dialog.cellSize
                                radius: dialog.cellSize / 2
                                color: cell.chosen ? Theme.primary : "transparent"
                                border.width: cell.today && !cell.chosen ? 1 : 0
                                border.color: Theme.primary
                            }
                            // Where the keys are: a ring around the chosen day while the calendar has them.
                            Rectangle {
                                objectName: cell.chosen ? "datePickerKeyRing" : ""
                                visible: cell.chosen && calendar.activeFocus
                                anchors.centerIn: parent
                                width: dialog.cellSize + 6
                                height: dialog.cellSize + 6
                                radius: width / 2
                                color: "transparent"
                                border.width: 2
                                border.color: Theme.textOnSurface
                            }
                            Label {
                                visible: cell.inMonth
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
                                enabled: cell.allowed
                                cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                                onClicked: {
                                    dialog.form.select(cell.year, cell.month, cell.day)
                                    calendar.forceActiveFocus()
                                }
                            }
                        }
                    }
                }
            }

            // Every year of the range, three to a row, scrolled to the chosen one.
            GridView {
                id: yearGrid
                objectName: "datePickerYears"
                anchors.fill: parent
                visible: dialog.form.yearView
                clip: true
                cellWidth: width / dialog.yearColumns
                cellHeight: 52
                boundsBehavior: Flickable.StopAtBounds
                model: dialog.form.lastYear - dialog.form.firstYear + 1
                currentIndex: dialog.form.selectedYear - dialog.form.firstYear
                highlightFollowsCurrentItem: false
                ScrollBar.vertical: ScrollBar {}
                onVisibleChanged: if (visible) positionViewAtIndex(currentIndex, GridView.Center)
                onCurrentIndexChanged: if (visible) positionViewAtIndex(currentIndex, GridView.Contain)
                delegate: Item {
                    id: yearCell
                    required property int index
                    readonly property int year: dialog.form.firstYear + index
                    readonly property bool chosen: year === dialog.form.selectedYear
                    objectName: "year_" + year
                    width: yearGrid.cellWidth
                    height: yearGrid.cellHeight
                    Rectangle {
                        anchors.centerIn: parent
                        width: 72
                        height: 36
                        radius: 18
                        color: yearCell.chosen ? Theme.primary : (yearArea.containsMouse ? "#14006A67" : "transparent")
                        border.width: yearCell.chosen && calendar.activeFocus ? 2 : 0
                        border.color: Theme.textOnSurface
                    }
                    Label {
                        anchors.centerIn: parent
                        text: yearCell.year
                        font.pixelSize: 16
                        color: yearCell.chosen ? Theme.textOnPrimary : Theme.textOnSurfaceVariant
                    }
                    MouseArea {
                        id: yearArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: {
                            dialog.form.chooseYear(yearCell.year)
                            calendar.forceActiveFocus()
                        }
                    }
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
            onClicked: dialog.form.submit()
        }
    }
}
