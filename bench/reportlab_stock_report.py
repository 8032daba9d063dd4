#!/usr/bin/python3
"""The stock position report built by ReportLab, as a reference for bench_reports.

Usage: reportlab_stock_report.py COUNT [--out FILE]

Builds COUNT products (the same ones bench_reports builds), then times only the document: the cells
formatted from the products, an A4 landscape document with margins 28/28/28/32, a running header
(company, title, generation time, teal rule) and footer ("Página N de M") on every page, the title,
the filter line, the four figures, and the nine-column table in Helvetica 7.2 pt with two-line
product code cells, striped rows and its header row repeated on every page. The code and product
cells are paragraphs, so that they wrap inside their columns as the report's cells do. Prints the CPU
seconds the document took and its page count.
"""

import io
import sys
import time

from reportlab.lib import colors
from reportlab.lib.pagesizes import A4, landscape
from reportlab.lib.styles import ParagraphStyle
from reportlab.pdfgen import canvas
from reportlab.platypus import Paragraph, SimpleDocTemplate, Spacer, Table, TableStyle

DARK_TEAL = colors.HexColor("#004D40")
TEAL = colors.HexColor("#00796B")
HEADER_TEAL = colors.HexColor("#00695C")
LABEL_GREY = colors.HexColor("#616161")
CELL_GREY = colors.HexColor("#212121")
STRIPE_GREY = colors.HexColor("#F5F5F5")
LINE_GREY = colors.HexColor("#E0E0E0")
BOTTOM_GREY = colors.HexColor("#BDBDBD")

LEFT, TOP, RIGHT, BOTTOM = 28, 28, 28, 32
HEADER_SPACE = 34
FOOTER_SPACE = 16


def product(i):
    """Product i, as bench_reports builds it."""
    cost = (i % 200) + 0.5
    return {
        "code": "P-%05d" % i,
        "ean": "" if i % 10 == 0 else "789%010d" % i,
        "name": "Peça de reposição %d modelo %d" % (i, i % 97),
        "stock": str((i % 50) - 5),
        "min_stock": str(i % 7),
        "unit": "UN" if i % 4 else "KG",
        "cost": "%.2f" % cost,
        "price": "%.2f" % (cost * 1.6),
        "in_test": i % 97 == 0,
    }


def number(value):
    try:
        return float(str(value).replace(",", "."))
    except ValueError:
        return 0.0


def money(amount):
    return "R$ " + ("%.2f" % amount).replace(".", ",")


def quantity(value):
    text = "%.3f" % number(value)
    text = text.rstrip("0").rstrip(".")
    return text.replace(".", ",")


def escaped(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def cells(row, wrapping):
    """The row's nine cells; the code and the product name wrap inside their columns, as ours do."""
    stock = number(row["stock"])
    code = escaped(row["code"]) + ("<br/>EAN " + escaped(row["ean"]) if row["ean"] else "")
    if row["in_test"]:
        situation = "Em teste"
    else:
        situation = "Normal" if stock > 0 else "Sem saldo"
    return [
        Paragraph(code, wrapping),
        Paragraph(escaped(row["name"]), wrapping),
        quantity(row["stock"]) + " " + row["unit"],
        quantity(row["min_stock"]) + " " + row["unit"],
        money(number(row["cost"])),
        money(number(row["price"])),
        money(stock * number(row["cost"])),
        money(stock * number(row["price"])),
        situation,
    ]


class NumberedCanvas(canvas.Canvas):
    """Keeps every page until the end, so that the footer can name the page count."""

    def __init__(self, *args, **kwargs):
        canvas.Canvas.__init__(self, *args, **kwargs)
        self._pages = []

    def showPage(self):
        self._pages.append(dict(self.__dict__))
        self._startPage()

    def save(self):
        count = len(self._pages)
        for state in self._pages:
            self.__dict__.update(state)
            self.draw_bands(count)
            canvas.Canvas.showPage(self)
        canvas.Canvas.save(self)

    def draw_bands(self, count):
        width, height = landscape(A4)
        top = height - TOP
        self.setFillColor(DARK_TEAL)
        self.setFont("Helvetica-Bold", 12)
        self.drawString(LEFT, top - 11, "Oficina Kovra Ltda")
        self.setFillColor(LABEL_GREY)
        self.setFont("Helvetica", 8.5)
        self.drawString(LEFT, top - 23, "Relatório de posição do estoque")
        self.setFont("Helvetica", 7)
        self.drawRightString(width - RIGHT, top - 23, "Gerado em 05/03/2025 14:07")
        self.setStrokeColor(TEAL)
        self.setLineWidth(1.4)
        self.line(LEFT, top - 31, width - RIGHT, top - 31)
        self.setStrokeColor(LINE_GREY)
        self.setLineWidth(0.6)
        self.line(LEFT, BOTTOM + 14, width - RIGHT, BOTTOM + 14)
        self.setFillColor(LABEL_GREY)
        self.setFont("Helvetica", 7)
        self.drawRightString(width - RIGHT, BOTTOM + 2, "Página %d de %d" % (self._pageNumber, count))


def build(rows):
    out = io.BytesIO()
    doc = SimpleDocTemplate(out, pagesize=landscape(A4), leftMargin=LEFT, rightMargin=RIGHT,
                            topMargin=TOP + HEADER_SPACE, bottomMargin=BOTTOM + FOOTER_SPACE)
    width = landscape(A4)[0] - LEFT - RIGHT
    fixed = [58, 52, 64, 64, 74, 74, 50]
    flex = width - sum(fixed)
    widths = [flex * 1.1 / 3.5, flex * 2.4 / 3.5] + fixed

    stock = [number(r["stock"]) for r in rows]
    at_or_below = sum(1 for r, s in zip(rows, stock) if number(r["min_stock"]) > 0 and s <= number(r["min_stock"]))
    without = sum(1 for s in stock if s <= 0)
    at_cost = sum(s * number(r["cost"]) for r, s in zip(rows, stock))
    at_price = sum(s * number(r["price"]) for r, s in zip(rows, stock))

    title = ParagraphStyle("title", fontName="Helvetica-Bold", fontSize=15, leading=18, textColor=DARK_TEAL)
    small = ParagraphStyle("small", fontName="Helvetica", fontSize=8, leading=10, textColor=LABEL_GREY)
    note = ParagraphStyle("note", fontName="Helvetica", fontSize=7, leading=9, textColor=LABEL_GREY)
    figures = Table([["PRODUTOS LISTADOS", "NO MÍNIMO OU ABAIXO", "SEM SALDO", "VALOR ESTIMADO A CUSTO"],
                     [str(len(rows)), str(at_or_below), str(without), money(at_cost)]],
                    colWidths=[width / 4] * 4)
    figures.setStyle(TableStyle([
        ("FONT", (0, 0), (-1, 0), "Helvetica-Bold", 7), ("TEXTCOLOR", (0, 0), (-1, 0), LABEL_GREY),
        ("FONT", (0, 1), (-1, 1), "Helvetica-Bold", 11), ("TEXTCOLOR", (0, 1), (-1, 1), DARK_TEAL),
        ("BACKGROUND", (0, 0), (-1, -1), STRIPE_GREY), ("BOX", (0, 0), (-1, -1), 0.6, LINE_GREY),
    ]))

    header = ["Código / EAN", "Produto", "Saldo", "Mínimo", "Custo unit.", "Venda unit.", "Valor custo",
              "Valor venda", "Situação"]
    wrapping = ParagraphStyle("cell", fontName="Helvetica", fontSize=7.2, leading=8.64, textColor=CELL_GREY)
    table = Table([header] + [cells(r, wrapping) for r in rows], colWidths=widths, repeatRows=1)
    table.setStyle(TableStyle([
        ("FONT", (0, 0), (-1, -1), "Helvetica", 7.2),
        ("TEXTCOLOR", (0, 1), (-1, -1), CELL_GREY),
        ("FONT", (0, 0), (-1, 0), "Helvetica-Bold", 7),
        ("TEXTCOLOR", (0, 0), (-1, 0), colors.white),
        ("BACKGROUND", (0, 0), (-1, 0), HEADER_TEAL),
        ("ROWBACKGROUNDS", (0, 1), (-1, -1), [colors.white, STRIPE_GREY]),
        ("ALIGN", (2, 1), (7, -1), "RIGHT"),
        ("VALIGN", (0, 0), (-1, -1), "TOP"),
        ("LEFTPADDING", (0, 0), (-1, -1), 5), ("RIGHTPADDING", (0, 0), (-1, -1), 5),
        ("TOPPADDING", (0, 0), (-1, -1), 5), ("BOTTOMPADDING", (0, 0), (-1, -1), 5),
        ("LINEBELOW", (0, 0), (-1, -2), 0.45, LINE_GREY),
        ("LINEBELOW", (0, -1), (-1, -1), 0.7, BOTTOM_GREY),
        ("LINEAFTER", (0, 0), (-2, -1), 0.35, LINE_GREY),
    ]))
    story = [
        Spacer(1, 12), Paragraph("RELATÓRIO DE POSIÇÃO DO ESTOQUE", title), Spacer(1, 4),
        Paragraph("Filtros aplicados: Situação: Todos", small), Spacer(1, 12), figures, Spacer(1, 14), table,
        Spacer(1, 7),
        Paragraph("Totais estimados — custo: %s; venda: %s. Baseado nos valores cadastrados; produtos sem valor "
                  "informado são considerados como R$ 0,00." % (money(at_cost), money(at_price)), note),
    ]
    doc.build(story, canvasmaker=NumberedCanvas)
    return out.getvalue(), doc.page


def main():
    count = int(sys.argv[1])
    out_path = sys.argv[sys.argv.index("--out") + 1] if "--out" in sys.argv else None
    rows = [product(i) for i in range(count)]
    start = time.process_time()
    pdf, pages = build(rows)
    seconds = time.process_time() - start
    if out_path:
        with open(out_path, "wb") as f:
            f.write(pdf)
    print("%.6f %d" % (seconds, pages))


if __name__ == "__main__":
    main()
