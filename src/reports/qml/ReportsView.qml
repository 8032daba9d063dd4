import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import KovraDunel

// The reports tab: the kind, its period and filters, and the two buttons that produce the report. Every
// control shows a setting of the session and hands the user's change to the Reports controller.
ScrollView {
    id: view
    objectName: "reportsView"
    contentWidth: availableWidth
    clip: true

    ColumnLayout {
        id: column
        x: 20
        y: 20
        width: view.availableWidth - 40
        spacing: 16

        Label {
            objectName: "reportsIntro"
            text: "Gere relatórios prontos para impressão, com cabeçalho, filtros, totais e paginação. Os dados filtrados são apresentados no PDF."
            wrapMode: Text.Wrap
            font.pixelSize: 15
            color: Theme.textOnSurface
            Layout.fillWidth: true
        }

        ReportChoice {
            objectName: "reportKind"
            label: "Relatório"
            entries: Reports.kinds
            currentIndex: Reports.kindIndex
            shownText: Reports.reportType
            Layout.fillWidth: true
            onChosen: index => Reports.chooseKind(index)
        }

        ColumnLayout {
            objectName: "reportPeriod"
            visible: Reports.showPeriod
            spacing: 8
            Layout.fillWidth: true
            Label {
                text: "Período"
                font.pixelSize: 14
                font.bold: true
                color: Theme.textOnSurface
            }
            Flow {
                spacing: 8
                Layout.fillWidth: true
                OutlineButton {
                    objectName: "reportStartButton"
                    iconName: "calendar_today"
                    text: Reports.startText
                    onClicked: Reports.startChooseReportDate(true)
                }
                OutlineButton {
                    objectName: "reportEndButton"
                    iconName: "calendar_today"
                    text: Reports.endText
                    onClicked: Reports.startChooseReportDate(false)
                }
                RegistryButton {
                    objectName: "clearPeriodButton"
                    visible: Reports.periodSet
                    iconName: "clear"
                    text: "Limpar período"
                    onClicked: Reports.clearPeriod()
                }
            }
        }

        // "Movimentações de estoque"
        ColumnLayout {
            objectName: "movementFilters"
            visible: Reports.filterSection === "movements"
            spacing: 16
            Layout.fillWidth: true
            ReportChoice {
                objectName: "movementKind"
                label: "Tipo de movimentação"
                entries: Reports.movementKindLabels
                currentIndex: Reports.movementKindIndex
                Layout.fillWidth: true
                onChosen: index => Reports.chooseMovementKind(index)
            }
            ReportChoice {
                objectName: "reportProduct"
                label: "Produto"
                entries: Reports.productLabels
                currentIndex: Reports.productIndex
                shownText: Reports.productText
                Layout.fillWidth: true
                onChosen: index => Reports.chooseProduct(index)
            }
        }

        // "Posição atual do estoque"
        ColumnLayout {
            objectName: "stockFilters"
            visible: Reports.filterSection === "stock"
            spacing: 16
            Layout.fillWidth: true
            ReportChoice {
                objectName: "stockFilter"
                label: "Situação do estoque"
                entries: Reports.stockFilters
                currentIndex: Reports.stockFilterIndex
                Layout.fillWidth: true
                onChosen: index => Reports.chooseStockFilter(index)
            }
            OutlinedField {
                objectName: "productSearchField"
                label: "Pesquisar produto (nome, código, EAN, marca ou tipo)"
                text: Reports.productSearchText
                Layout.fillWidth: true
                onEdited: text => Reports.productSearchText = text
            }
        }

        // "Notas fiscais de entrada"
        ColumnLayout {
            objectName: "invoiceFilters"
            visible: Reports.filterSection === "invoices"
            spacing: 16
            Layout.fillWidth: true
            ReportChoice {
                objectName: "reportSupplier"
                label: "Fornecedor"
                entries: Reports.supplierLabels
                currentIndex: Reports.supplierIndex
                Layout.fillWidth: true
                onChosen: index => Reports.chooseSupplier(index)
            }
            OutlinedField {
                objectName: "invoiceNumberField"
                label: "Número da NF-e (opcional)"
                text: Reports.invoiceNumberText
                Layout.fillWidth: true
                onEdited: text => Reports.invoiceNumberText = text
            }
        }

        // "Ordens de serviço", and any other kind
        ColumnLayout {
            objectName: "orderFilters"
            visible: Reports.filterSection === "orders"
            spacing: 16
            Layout.fillWidth: true
            ReportChoice {
                objectName: "reportStatus"
                label: "Status da OS"
                entries: Reports.statusLabels
                currentIndex: Reports.statusIndex
                Layout.fillWidth: true
                onChosen: index => Reports.chooseStatus(index)
            }
            ReportChoice {
                objectName: "reportCustomer"
                label: "Cliente"
                entries: Reports.customerLabels
                currentIndex: Reports.customerIndex
                shownText: Reports.customerText
                Layout.fillWidth: true
                onChosen: index => Reports.chooseCustomer(index)
            }
            OutlinedField {
                objectName: "orderNumberField"
                label: "Número da OS (opcional)"
                keyboard: "number"
                text: Reports.orderNumberText
                Layout.fillWidth: true
                onEdited: text => Reports.orderNumberText = text
            }
        }

        RowLayout {
            objectName: "reportActions"
            spacing: 12
            Layout.fillWidth: true
            Layout.bottomMargin: 20
            ReportActionButton {
                objectName: "previewReportButton"
                iconName: "visibility"
                text: Reports.previewLabel
                spinning: Reports.previewBusy
                enabled: !Reports.busy
                Layout.fillWidth: true
                Layout.maximumWidth: implicitWidth
                onClicked: Reports.startGenerateReport(true)
            }
            ReportActionButton {
                objectName: "generateReportButton"
                filled: true
                iconName: "picture_as_pdf"
                text: Reports.generateLabel
                spinning: Reports.generateBusy
                enabled: !Reports.busy
                Layout.fillWidth: true
                Layout.maximumWidth: implicitWidth
                onClicked: Reports.startGenerateReport(false)
            }
            Item { Layout.fillWidth: true }
        }
    }
}
