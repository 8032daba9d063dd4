pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import KovraDunel

// The detail of one NF-e import: supplier, series, issue date, total and access key, then the lines in
// a table that scrolls both ways, each with its fiscal data behind an info button. An import without
// lines offers "Completar com XML" instead.
AppDialog {
    id: dialog
    required property InvoiceForm form
    dialogForm: form
    objectName: "invoiceDialog"
    defaultButton: closeButton

    // Column widths of the table: description, codes, quantity, unit price, total, fiscal data.
    // Money columns are wide enough for "R$ 12.345,67" at 13 px.
    // var: Qt 6.4's qmllint knows no array methods (reduce) on a list<int>.
    readonly property var columnWidths: [228, 140, 100, 116, 116, 56]
    readonly property int tableWidth: columnWidths.reduce((sum, w) => sum + w, 0)

    // The content has its fixed size; a narrower window makes it narrower.
    Item {
        anchors.fill: parent
        implicitWidth: 760
        implicitHeight: 500
        ColumnLayout {
            anchors.fill: parent
            spacing: 4

            Label {
                objectName: "invoiceSupplierLine"
                text: dialog.form.supplierLine
                font.pixelSize: 14
                color: Theme.textOnSurface
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            Label {
                objectName: "invoiceIssueLine"
                text: dialog.form.issueLine
                font.pixelSize: 14
                color: Theme.textOnSurface
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            TextEdit {
                objectName: "invoiceAccessKey"
                text: dialog.form.accessKeyLine
                readOnly: true
                selectByMouse: true
                selectByKeyboard: true
                selectionColor: Theme.primaryContainer
                selectedTextColor: Theme.textOnPrimaryContainer
                font.pixelSize: 12
                color: Theme.textOnSurfaceVariant
                wrapMode: TextEdit.WrapAnywhere
                Layout.fillWidth: true
                Layout.bottomMargin: 8
            }

            Item {
                visible: !dialog.form.hasLines
                Layout.fillWidth: true
                Layout.fillHeight: true
                Label {
                    objectName: "invoiceNoLinesText"
                    anchors.centerIn: parent
                    width: Math.min(parent.width - 32, implicitWidth)
                    text: "Esta nota foi importada por uma versão anterior e não tem os itens detalhados. Use “Completar com XML” para recuperar os dados sem duplicar a entrada no estoque."
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    font.pixelSize: 14
                    color: Theme.textOnSurfaceVariant
                }
            }

            ListView {
                id: table
                objectName: "invoiceTable"
                visible: dialog.form.hasLines
                clip: true
                model: dialog.form.rows
                contentWidth: dialog.tableWidth
                flickableDirection: Flickable.HorizontalAndVerticalFlick
                boundsBehavior: Flickable.StopAtBounds
                headerPositioning: ListView.OverlayHeader
                ScrollBar.vertical: ScrollBar {}
                ScrollBar.horizontal: ScrollBar {}
                Layout.fillWidth: true
                Layout.fillHeight: true
                header: Rectangle {
                    z: 2
                    width: dialog.tableWidth
                    height: 40
                    color: Theme.surfaceContainerHighest
                    Row {
                        anchors.fill: parent
                        Repeater {
                            model: ["Item / produto", "Código / NCM", "Quantidade", "Unitário", "Total", "Fiscal"]
                            delegate: Label {
                                required property string modelData
                                required property int index
                                width: dialog.columnWidths[index]
                                height: 40
                                leftPadding: 8
                                rightPadding: 8
                                text: modelData
                                font.pixelSize: 13
                                font.weight: Font.Bold
                                color: Theme.textOnSurface
                                verticalAlignment: Text.AlignVCenter
                                horizontalAlignment: index >= 2 && index <= 4 ? Text.AlignRight : Text.AlignLeft
                            }
                        }
                    }
                }
                delegate: Rectangle {
                    id: row
                    objectName: "invoiceRow"
                    required property var modelData // an invoiceLineRow (Qt 6.4 QML takes no C++ value type as a property type)
                    required property int index
                    width: dialog.tableWidth
                    height: Math.max(48, description.implicitHeight + 12, codes.implicitHeight + 12)
                    color: index % 2 === 0 ? "transparent" : Theme.surfaceContainerLow
                    Row {
                        anchors.fill: parent
                        Label {
                            id: description
                            objectName: "invoiceRowDescription"
                            width: dialog.columnWidths[0]
                            anchors.verticalCenter: parent.verticalCenter
                            leftPadding: 8
                            rightPadding: 8
                            text: row.modelData.description
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            font.pixelSize: 13
                            color: Theme.textOnSurface
                        }
                        Label {
                            id: codes
                            width: dialog.columnWidths[1]
                            anchors.verticalCenter: parent.verticalCenter
                            leftPadding: 8
                            rightPadding: 8
                            text: row.modelData.codes
                            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            font.pixelSize: 13
                            color: Theme.textOnSurface
                        }
                        Label {
                            width: dialog.columnWidths[2]
                            anchors.verticalCenter: parent.verticalCenter
                            leftPadding: 8
                            rightPadding: 8
                            horizontalAlignment: Text.AlignRight
                            text: row.modelData.quantity
                            elide: Text.ElideLeft
                            font.pixelSize: 13
                            color: Theme.textOnSurface
                        }
                        Label {
                            width: dialog.columnWidths[3]
                            anchors.verticalCenter: parent.verticalCenter
                            leftPadding: 8
                            rightPadding: 8
                            horizontalAlignment: Text.AlignRight
                            text: row.modelData.unitPrice
                            elide: Text.ElideLeft
                            font.pixelSize: 13
                            color: Theme.textOnSurface
                        }
                        Label {
                            width: dialog.columnWidths[4]
                            anchors.verticalCenter: parent.verticalCenter
                            leftPadding: 8
                            rightPadding: 8
                            horizontalAlignment: Text.AlignRight
                            text: row.modelData.total
                            elide: Text.ElideLeft
                            font.pixelSize: 13
                            color: Theme.textOnSurface
                        }
                        Item {
                            width: 56
                            height: parent.height
                            IconButton {
                                objectName: "invoiceLineInfoButton"
                                anchors.centerIn: parent
                                iconName: "info"
                                tip: "Ver dados fiscais"
                                onClicked: dialog.form.showLine(row.index)
                            }
                        }
                    }
                }
            }
        }
    }
    footer: Item {
        implicitHeight: 72
        Flow {
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            layoutDirection: Qt.RightToLeft
            spacing: 8
            RegistryButton {
                id: closeButton
                objectName: "invoiceCloseButton"
                text: "Fechar"
                onClicked: dialog.form.reject()
            }
            RegistryButton {
                objectName: "invoiceRecoverButton"
                visible: !dialog.form.hasLines
                enabled: !dialog.form.recovering
                iconName: "upload_file"
                text: "Completar com XML"
                onClicked: dialog.form.recover()
            }
        }
    }
}
