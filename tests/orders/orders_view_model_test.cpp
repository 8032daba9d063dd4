/*
 * Checks the orders list from sign-in to card text: which orders are shown, what the filter chips
 * count, and what a card says and offers. A test signs in with sample data, sets the search text
 * and filters on the view model, and compares the outcome with values worked out by hand from that
 * data. Search, status filter and the two toggles are state that lasts from step to step, so later
 * expectations depend on earlier calls. The class's helpers turn model, chips and cards into plain
 * lists and maps.
 */
#include "orders_fixture.h"

using namespace kd;
using namespace kd::test;

namespace {

// Ten orders around "today" (2025-03-05): statuses, technicians and due dates mixed.
const char* sampleOrders = R"([
 {"id": 11, "number": 1, "status": "Aberta", "customer_id": 1, "customer_name": "Ana Souza", "equipment": "Notebook Dell",
  "complaint": "Não liga", "due_date": "2025-03-04", "assigned_user_id": null, "assigned_username": null},
 {"id": 12, "number": 2, "status": "Em andamento", "customer_id": 2, "customer_name": "Bruno Lima", "equipment": "iPhone 11",
  "complaint": "Tela quebrada", "due_date": "2025-03-05", "assigned_user_id": 7, "assigned_username": "tecnico"},
 {"id": 13, "number": 3, "status": "Aguardando peça", "customer_id": 1, "customer_name": "Ana Souza", "equipment": "",
  "complaint": null, "due_date": "2025-03-09", "assigned_user_id": 8, "assigned_username": "tecnico2"},
 {"id": 14, "number": 4, "status": "Concluída", "customer_id": 3, "customer_name": null, "equipment": null,
  "complaint": "", "due_date": "2025-03-01", "assigned_user_id": 7, "assigned_username": "tecnico"},
 {"id": 15, "number": 5, "status": "Entregue", "customer_id": 2, "customer_name": "Bruno Lima", "equipment": "TV",
  "complaint": "Sem som", "due_date": null, "assigned_user_id": 7, "assigned_username": "tecnico"},
 {"id": 16, "number": 6, "status": "Cancelada", "customer_id": 1, "customer_name": "Ana Souza", "equipment": "TV",
  "complaint": "Desistiu", "due_date": "2025-02-01", "assigned_user_id": null, "assigned_username": null},
 {"id": 17, "number": 7, "status": "Aberta", "customer_id": 3, "customer_name": "Carla Dias", "equipment": "Impressora",
  "complaint": "Atolando papel", "due_date": "2025-03-08", "assigned_user_id": null, "assigned_username": ""},
 {"id": 18, "number": 8, "status": "Em andamento", "customer_id": 3, "customer_name": "Carla Dias", "equipment": "Monitor",
  "complaint": "Listras", "due_date": "2025-02-20", "assigned_user_id": 8, "assigned_username": "tecnico2"},
 {"id": 19, "number": 12, "status": "Aberta", "customer_id": 2, "customer_name": "Bruno Lima", "equipment": "Tablet",
  "complaint": "Bateria", "due_date": "garbage", "assigned_user_id": null, "assigned_username": null},
 {"id": 20, "number": 10, "status": "Aberta", "customer_id": 99, "customer_name": "Sem Cadastro", "equipment": "Rádio",
  "complaint": "Chiado", "due_date": "2025-03-02", "assigned_user_id": 7, "assigned_username": "tecnico"}
])";

// Customer 3 has null contact fields, so the search must cope with them, and customer 99, to whom
// order number 10 belongs, has no entry. Several expected chip counts rest on the digits and
// street names here.
const char* sampleCustomers = R"([
 {"id": 1, "name": "Ana Souza", "document": "123.456.789-00", "address": "Rua das Flores, 10", "phone": "(11) 98765-4321"},
 {"id": 2, "name": "Bruno Lima", "document": "98.765.432/0001-10", "address": "Av. Brasil, 200", "phone": "(21) 3333-4444"},
 {"id": 3, "name": "Carla Dias", "document": null, "address": null, "phone": null}
])";

class OrdersViewTest : public OrdersFixture {
protected:
    OrdersViewModel& vm() { return *controller->list(); }

    // Numbers in model order, with filters and search applied. Comparing the list checks the order
    // too: the sample data puts number 12 before number 10, and the expected lists keep that
    // sequence.
    QStringList shownNumbers() {
        QStringList out;
        auto* model = vm().model();
        for (int row = 0; row < model->count(); ++row)
            out << textForm(model->recordAt(row)["number"]);
        return out;
    }
    QStringList chipLabels() {
        QStringList out;
        for (const auto& chip : vm().chips())
            out << rowValue(chip, "label").toString();
        return out;
    }
    // Returns labels with their counts, so one comparison covers both which chip is lit and how
    // many orders it stands for. A second lit chip would lengthen the list and fail the
    // comparison.
    QStringList selectedChips() {
        QStringList out;
        for (const auto& chip : vm().chips()) {
            if (rowValue(chip, "selected").toBool())
                out << rowValue(chip, "label").toString();
        }
        return out;
    }
    // The card of an order by role name, as its delegate reads it.
    QVariantMap cardOf(int number) {
        // Looks the order up in the session's orders, not in the filtered model, so a card can be
        // read whatever filter is set. The index handed to card() is the position in that
        // unfiltered list.
        const RecordList& orders = session->orders();
        for (size_t i = 0; i < orders.size(); ++i) {
            const Json order = orders.json(i);
            if (order["number"] != number)
                continue;
            const auto row = vm().card(order, i);
            QVariantMap named;
            // The role values are taken to run from 0 to Count - 1, so a role added before Count
            // is picked up here without a change.
            for (int field = 0; field < static_cast<int>(OrderCardRole::Count); ++field) {
                const auto role = static_cast<OrderCardRole>(field);
                named.insert(QString::fromLatin1(orderCardRoles[role]), row[role]);
            }
            return named;
        }
        // Not fatal, because a function that returns a value cannot use the ASSERT macros. The
        // caller goes on with an empty map, whose lookups read as empty text or false.
        ADD_FAILURE() << "no order " << number;
        return {};
    }
};

TEST_F(OrdersViewTest, ChipCountsFollowTheSearchButNotTheFilters) {
    signIn(ownerProfile(), {.orders = sampleOrders, .customers = sampleCustomers});
    // Traced with 2025-03-05 as today: overdue are numbers 1, 8 and 10. Number 4 is finished and
    // number 6 cancelled, so their past dates do not count; number 2 is due today and number 12
    // has no readable date. Unassigned are 1, 6, 7 and 12, the cancelled one included.
    EXPECT_EQ(chipLabels(), (QStringList{"Todas (10)", "Aberta (4)", "Em andamento (2)",
                                         "Aguardando peça (1)", "Concluída (1)", "Entregue (1)",
                                         "Cancelada (1)", "Sem técnico (4)", "Atrasadas (3)"}));
    EXPECT_EQ(shownNumbers().size(), 10);

    // The filter narrows the cards but no count.
    vm().selectStatus(QStringLiteral("Aberta"));
    EXPECT_EQ(shownNumbers(), (QStringList{"1", "7", "12", "10"}));
    EXPECT_EQ(chipLabels().first(), QStringLiteral("Todas (10)"));

    // The search narrows the counts: the customer's document, address and phone are searched too.
    struct Case {
        const char* query;
        QStringList chips;
        QStringList shown; // with "Aberta" still selected
    };
    // The words of a query may match in different fields, but each must be found: "flores tv"
    // needs the street of customer 1 and a TV, which leaves number 6, since the TV of number 5
    // belongs to customer 2. Letter case is ignored. A status without matches keeps its chip with
    // a count of 0.
    const Case cases[] = {
        {"ana",
         {"Todas (3)", "Aberta (1)", "Em andamento (0)", "Aguardando peça (1)", "Concluída (0)",
          "Entregue (0)", "Cancelada (1)", "Sem técnico (2)", "Atrasadas (1)"},
         {"1"}},
        {"98.765.432/0001",
         {"Todas (3)", "Aberta (1)", "Em andamento (1)", "Aguardando peça (0)", "Concluída (0)",
          "Entregue (1)", "Cancelada (0)", "Sem técnico (1)", "Atrasadas (0)"},
         {"12"}},
        {"11 98765",
         {"Todas (3)", "Aberta (1)", "Em andamento (0)", "Aguardando peça (1)", "Concluída (0)",
          "Entregue (0)", "Cancelada (1)", "Sem técnico (2)", "Atrasadas (1)"},
         {"1"}},
        // The number 12, and Ana's document 123.456.789-00.
        {"12",
         {"Todas (4)", "Aberta (2)", "Em andamento (0)", "Aguardando peça (1)", "Concluída (0)",
          "Entregue (0)", "Cancelada (1)", "Sem técnico (3)", "Atrasadas (1)"},
         {"1", "12"}},
        {"flores tv",
         {"Todas (1)", "Aberta (0)", "Em andamento (0)", "Aguardando peça (0)", "Concluída (0)",
          "Entregue (0)", "Cancelada (1)", "Sem técnico (1)", "Atrasadas (0)"},
         {}},
        {"xyz",
         {"Todas (0)", "Aberta (0)", "Em andamento (0)", "Aguardando peça (0)", "Concluída (0)",
          "Entregue (0)", "Cancelada (0)", "Sem técnico (0)", "Atrasadas (0)"},
         {}},
        {"  ",
         {"Todas (10)", "Aberta (4)", "Em andamento (2)", "Aguardando peça (1)", "Concluída (1)",
          "Entregue (1)", "Cancelada (1)", "Sem técnico (4)", "Atrasadas (3)"},
         {"1", "7", "12", "10"}},
    };
    // The cases share one view model: each query replaces the previous one while "Aberta" stays
    // selected. For the document of customer 2 the chips count numbers 2, 5 and 12, but the cards
    // show 12 alone, the open one of the three.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        vm().setSearchText(QString::fromUtf8(c.query));
        EXPECT_EQ(chipLabels(), c.chips);
        EXPECT_EQ(shownNumbers(), c.shown);
    }
}

// The three filters form one selection; each step starts from the state the previous one left.
TEST_F(OrdersViewTest, FilterTransitionsKeepOneSelection) {
    signIn(ownerProfile(), {.orders = sampleOrders, .customers = sampleCustomers});
    enum Action { Status, Unassigned, Overdue };
    struct Step {
        Action action;
        const char* status; // for Status
        bool on;            // for the toggles
        QString filter;
        bool unassigned, overdue;
        QStringList selected;
        QStringList shown;
    };
    const Step steps[] = {
        {Status, "Em andamento", false, "Em andamento", false, false, {"Em andamento (2)"}, {"2", "8"}},
        {Overdue, "", true, "Todos", false, true, {"Atrasadas (3)"}, {"1", "8", "10"}},
        {Unassigned, "", true, "Todos", true, false, {"Sem técnico (4)"}, {"1", "6", "7", "12"}},
        {Unassigned,
         "",
         false,
         "Todos",
         false,
         false,
         {"Todas (10)"},
         {"1", "2", "3", "4", "5", "6", "7", "8", "12", "10"}},
        {Overdue, "", true, "Todos", false, true, {"Atrasadas (3)"}, {"1", "8", "10"}},
        {Status, "Cancelada", false, "Cancelada", false, false, {"Cancelada (1)"}, {"6"}},
        {Status, "Cancelada", false, "Cancelada", false, false, {"Cancelada (1)"}, {"6"}}, // re-selected
                                                                                           // stays
        {Status,
         "Todos",
         false,
         "Todos",
         false,
         false,
         {"Todas (10)"},
         {"1", "2", "3", "4", "5", "6", "7", "8", "12", "10"}},
    };
    int index = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(index++);
        if (s.action == Status)
            vm().selectStatus(QString::fromUtf8(s.status));
        else if (s.action == Unassigned)
            vm().setUnassignedOnly(s.on);
        else
            vm().setOverdueOnly(s.on);
        // The first three checks read the filters kept by the tab, the last two what the view
        // model shows for them, so a filter that changes without its chips or cards following is
        // noticed.
        EXPECT_EQ(controller->tab().statusFilter(), s.filter);
        EXPECT_EQ(controller->tab().unassignedOnly(), s.unassigned);
        EXPECT_EQ(controller->tab().overdueOnly(), s.overdue);
        EXPECT_EQ(selectedChips(), s.selected);
        EXPECT_EQ(shownNumbers(), s.shown);
    }
}

// With no orders loaded the text says just that, whatever toggle or search is set. The text about
// filters needs loaded orders that the search or filter hides.
TEST_F(OrdersViewTest, EmptyTexts) {
    signIn(ownerProfile());
    vm().setOverdueOnly(true);
    EXPECT_EQ(vm().emptyText(), QStringLiteral("Ainda não há ordens de serviço."));
    vm().setOverdueOnly(false);
    vm().setSearchText(QStringLiteral("nada"));
    EXPECT_EQ(vm().emptyText(), QStringLiteral("Ainda não há ordens de serviço."));

    signIn(ownerProfile(), {.orders = sampleOrders});
    // Cards are shown, so there is no text. This relies on signIn() starting without the earlier
    // search, since "nada" matches none of the sample orders, as the next step shows.
    EXPECT_EQ(vm().emptyText(), QString());
    vm().setSearchText(QStringLiteral("nada"));
    EXPECT_EQ(vm().emptyText(), QStringLiteral("Nenhuma OS corresponde a estes filtros."));
}

TEST_F(OrdersViewTest, CardTexts) {
    signIn(ownerProfile(), {.orders = sampleOrders});
    struct Case {
        int number;
        QString title, statusLine, due, dueStyle, equipment, complaint;
    };
    // Due styles around 2025-03-05: the day before is overdue, today and three days ahead are
    // soon, four days ahead is normal. Number 4 is past its date but finished, hence normal; its
    // null customer name gives "Cliente". The unreadable date of number 12 is treated like a
    // missing one.
    const Case cases[] = {
        {1, "Ana Souza", "Aberta • Sem técnico", "Entrega prevista: 04/03/2025", "overdue", "Notebook Dell",
         "Não liga"},
        {2, "Bruno Lima", "Em andamento • Técnico: tecnico", "Entrega prevista: 05/03/2025", "soon",
         "iPhone 11", "Tela quebrada"},
        {3, "Ana Souza", "Aguardando peça • Técnico: tecnico2", "Entrega prevista: 09/03/2025", "normal", "",
         ""},
        {4, "Cliente", "Concluída • Técnico: tecnico", "Entrega prevista: 01/03/2025", "normal", "", ""},
        {7, "Carla Dias", "Aberta • Sem técnico", "Entrega prevista: 08/03/2025", "soon", "Impressora",
         "Atolando papel"},
        {12, "Bruno Lima", "Aberta • Sem técnico", "Sem previsão de entrega", "normal", "Tablet", "Bateria"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const auto card = cardOf(c.number);
        EXPECT_EQ(card["badge"].toString(), QStringLiteral("#%1").arg(c.number));
        EXPECT_EQ(card["title"].toString(), c.title);
        EXPECT_EQ(card["statusLine"].toString(), c.statusLine);
        EXPECT_EQ(card["dueLabel"].toString(), c.due);
        EXPECT_EQ(card["dueStyle"].toString(), c.dueStyle);
        EXPECT_EQ(card["equipment"].toString(), c.equipment);
        EXPECT_EQ(card["complaint"].toString(), c.complaint);
    }
    EXPECT_EQ(OrdersViewModel::statusMenuEntries(), (QStringList{"Aberta", "Em andamento", "Aguardando peça",
                                                                 "Concluída", "Entregue", "Cancelar OS"}));
}

// Which quick actions a card shows, by role and rights; user 7 is "tecnico".
TEST_F(OrdersViewTest, CardActionsByRoleAndRights) {
    struct Case {
        std::string name;
        Json profile;
        int number;
        bool claim, reassign, menu;
    };
    const Json techAll = technicianProfile({"orders.view_assigned", "orders.claim", "orders.change_status"});
    const Json techNoClaim = technicianProfile({"orders.view_assigned"});
    // Holds the rights to reassign and to change the status, yet is expected to get neither action
    // on the card: here the role counts as well as the rights.
    const Json employeeReassign =
        profileOf("employee", 3, "vendedor", {"orders.view_all", "orders.reassign", "orders.change_status"});
    // A claim needs an order without a technician that is not cancelled, so even the owner cannot
    // claim number 6, though reassigning it stays possible. For a technician the status menu also
    // depends on the assignment: number 2 belongs to user 7, number 3 to user 8.
    const Case cases[] = {
        {"owner, unassigned open", ownerProfile(), 1, true, true, true},
        {"owner, cancelled unassigned", ownerProfile(), 6, false, true, true},
        {"owner, assigned", ownerProfile(), 2, false, true, true},
        {"technician, own order", techAll, 2, false, false, true},
        {"technician, other's order", techAll, 3, false, false, false},
        {"technician, unassigned", techAll, 1, true, false, false},
        {"technician, cancelled unassigned", techAll, 6, false, false, false},
        {"technician without rights", techNoClaim, 2, false, false, false},
        {"employee with reassign is no owner", employeeReassign, 2, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        signIn(c.profile, {.orders = sampleOrders});
        const auto card = cardOf(c.number);
        EXPECT_EQ(card["showClaim"].toBool(), c.claim);
        EXPECT_EQ(card["showReassign"].toBool(), c.reassign);
        EXPECT_EQ(card["showStatusMenu"].toBool(), c.menu);
    }
    // "Sem técnico" is offered only with orders.claim.
    signIn(techNoClaim, {.orders = sampleOrders});
    // Labels carry counts, so the chip is looked for as a part of the joined text, not as a whole
    // entry.
    EXPECT_FALSE(chipLabels().join(u'|').contains(QStringLiteral("Sem técnico")));
}

// A new load replaces the cards and their counts.
TEST_F(OrdersViewTest, ReloadRebuildsTheList) {
    signIn(ownerProfile(), {.orders = sampleOrders, .customers = sampleCustomers});
    vm().setSearchText(QStringLiteral("3333"));
    EXPECT_EQ(shownNumbers(), (QStringList{"2", "5", "12"}));
    // Both answers must be in place before load() runs. They move 3333 to the phone of customer 3,
    // and the order itself contains no such text, so number 7 is found just when the reload
    // refreshes customers and orders and the search still applies.
    backend.json("GET", "/customers", R"([{"id": 2, "phone": "0"}, {"id": 3, "phone": "3333"}])");
    backend.json("GET", "/work-orders", R"([{"id": 17, "number": 7, "status": "Aberta", "customer_id": 3}])");
    await(session->load());
    EXPECT_EQ(shownNumbers(), (QStringList{"7"}));
    EXPECT_EQ(chipLabels().first(), QStringLiteral("Todas (1)"));
}

} // namespace

// The tab's search and filter belong to the tab, not to whoever signed in: they stay through a
// sign-out and apply to the next user's list.
TEST_F(OrdersViewTest, SearchAndFilterOutliveASignOut) {
    signIn(ownerProfile(), {.orders = sampleOrders, .customers = sampleCustomers});
    vm().setSearchText(QStringLiteral("tela"));
    vm().setUnassignedOnly(true);
    await(session->signOut());
    EXPECT_EQ(vm().searchText(), QStringLiteral("tela"));
    EXPECT_TRUE(controller->tab().unassignedOnly());

    // The next user signs in on the same screen.
    auto answer = ownerProfile();
    answer["access_token"] = "next";
    backend.json("POST", "/auth/login", answer.dump());
    // Signing in through the form, not through the fixture's signIn(), is what carries the search
    // and filter over; the fixture's way starts without them.
    session->signInForm().setUserText(QStringLiteral("maria"));
    session->signInForm().setPasswordText(QStringLiteral("segredo"));
    await(session->signIn());
    ASSERT_TRUE(session->profileLoaded()) << session->loadErrorText().toStdString();
    EXPECT_EQ(vm().searchText(), QStringLiteral("tela"));
    EXPECT_TRUE(controller->tab().unassignedOnly());
    // Fatal, because front() on an empty list is undefined. Comparing the start of the label
    // leaves its count open.
    ASSERT_EQ(selectedChips().size(), 1);
    EXPECT_TRUE(selectedChips().front().startsWith(QStringLiteral("Sem técnico (")));
}
