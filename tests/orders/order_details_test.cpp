/*
 * Checks what a signed-in user may do with an order and what the details form then shows and
 * saves. The first two tests are tables run through one loop: a profile is signed in, the order
 * text is parsed, and the result is compared with the row's expectation. Rights are computed from
 * the order and the session together, so signing in must come before the rights are computed or a
 * form is opened. The last test follows a single form through opening and a merge of newer data,
 * then opens a second one as the owner.
 */
#include "orders/order_details_form.h"
#include "orders_fixture.h"

using namespace kd;
using namespace kd::test;

namespace {

// Leaves out "orders.edit_intake" on purpose: a technician with this list can't edit the intake,
// and the one row that needs it appends it.
const std::vector<std::string> allTechnician{
    "orders.view_assigned", "orders.edit_technical", "orders.view_technical", "orders.manage_items",
    "orders.manage_photos", "orders.password.read",  "orders.claim"};
// Has no technical-editing, items or password permission, so any intake or photo right in the
// creator rows comes from the order's creator and assignment.
const std::vector<std::string> creatorPermissions{
    "orders.create", "orders.edit_intake", "orders.view_technical", "orders.manage_photos", "orders.claim"};

Json orderJson(const char* text) {
    return Json::parse(text);
}

class OrderDetailsTest : public OrdersFixture {
protected:
    // The rights are computed here from whoever is signed in at that moment. A test that signs in
    // someone else has to open a new form to see the other user's rights.
    std::unique_ptr<OrderDetailsForm> open(const Json& order) {
        return std::make_unique<OrderDetailsForm>(order, OrderRights::of(order, *session), *session);
    }
};

// Filled by position in the tables, with viewItems last although it is checked right after items.
// {true, false, true, false, true, false, false} therefore reads as intake, viewTechnical and
// photos.
struct Rights {
    bool intake, technical, viewTechnical, items, photos, password;
    bool viewItems;
};

// Uses EXPECT rather than ASSERT, so one wrong right doesn't hide the others of the same row.
void expectRights(const OrderRights& r, const Rights& want) {
    EXPECT_EQ(r.canEditIntake, want.intake);
    EXPECT_EQ(r.canEditTechnical, want.technical);
    EXPECT_EQ(r.canViewTechnical, want.viewTechnical);
    EXPECT_EQ(r.canManageItems, want.items);
    EXPECT_EQ(r.canViewItems, want.viewItems);
    EXPECT_EQ(r.canManagePhotos, want.photos);
    EXPECT_EQ(r.canReadPassword, want.password);
}

// The six rights by role, creator and assignee (technicians are recognised by name, photos by id).
TEST_F(OrderDetailsTest, RightsByRoleCreatorAndAssignee) {
    struct Case {
        std::string name;
        Json profile;
        const char* order;
        Rights rights;
    };
    const Json technician = technicianProfile(allTechnician);
    auto withIntake = allTechnician;
    withIntake.push_back("orders.edit_intake");
    // Neighbouring rows change one fact at a time. Creator 3 has intake and photos while the order
    // is unassigned and loses both once technician 7 is assigned. Technician 7 with the username
    // "outro" on the order keeps photos, but technical editing, items and password are gone.
    // viewTechnical follows the permission alone, as the row that is not the creator shows. The
    // owner has everything on an order created by 5 and assigned to 8.
    const Case cases[] = {
        {"owner",
         ownerProfile(),
         R"({"created_by_user_id": 5, "assigned_user_id": 8, "assigned_username": "x"})",
         {true, true, true, true, true, true, true}},
        {"creator, unassigned",
         employeeProfile(creatorPermissions),
         R"({"created_by_user_id": 3, "assigned_user_id": null})",
         {true, false, true, false, true, false, false}},
        {"creator, once assigned",
         employeeProfile(creatorPermissions),
         R"({"created_by_user_id": 3, "assigned_user_id": 7, "assigned_username": "tecnico"})",
         {false, false, true, false, false, false, false}},
        {"not the creator",
         profileOf("employee", 4, "outra", creatorPermissions),
         R"({"created_by_user_id": 3, "assigned_user_id": null})",
         {false, false, true, false, false, false, false}},
        {"assigned technician",
         technician,
         R"({"created_by_user_id": 3, "assigned_user_id": 7, "assigned_username": "tecnico"})",
         {false, true, true, true, true, true, true}},
        {"technician by id only",
         technician,
         R"({"created_by_user_id": 3, "assigned_user_id": 7, "assigned_username": "outro"})",
         {false, false, true, false, true, false, false}},
        {"another technician's order",
         technician,
         R"({"created_by_user_id": 3, "assigned_user_id": 8, "assigned_username": "tecnico2"})",
         {false, false, true, false, false, false, false}},
        {"technician who created an unassigned order",
         technicianProfile(withIntake),
         R"({"created_by_user_id": 7, "assigned_user_id": null})",
         {true, false, true, false, true, false, false}},
        {"assigned by name but not a technician",
         employeeProfile({"orders.edit_technical", "orders.manage_items", "orders.password.read"}),
         R"({"created_by_user_id": 1, "assigned_user_id": 3, "assigned_username": "atendente"})",
         {false, false, false, false, false, false, false}},
        {"technician without password rights",
         technicianProfile({"orders.edit_technical"}),
         R"({"assigned_user_id": 7, "assigned_username": "tecnico"})",
         {false, true, false, false, false, false, false}},
        {"sees the lines without managing them",
         employeeProfile({"orders.view_all", "orders.view_items"}),
         R"({"created_by_user_id": 1, "assigned_user_id": 7, "assigned_username": "tecnico"})",
         {false, false, false, false, false, false, true}},
    };
    // Rights depend on the session, so they are computed inside the loop after each sign-in and
    // can't be prepared in the table.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        signIn(c.profile);
        expectRights(OrderRights::of(orderJson(c.order), *session), c.rights);
    }
}

// The PATCH body: which keys, in which order, and the password rule.
TEST_F(OrderDetailsTest, SaveBodies) {
    // Null observations are here to show that the body sends "" for them, while a null due date
    // stays null.
    const char* unassigned =
        R"({"id": 5, "created_by_user_id": 3, "assigned_user_id": null, "complaint": "Não liga",
        "observations": null, "accompanied_items": "Carregador", "due_date": null, "diagnosis": null})";
    // No password is stored, so a body from this order carries password keys only if the edit
    // makes them necessary.
    const char* assigned =
        R"({"id": 5, "created_by_user_id": 3, "assigned_user_id": 7, "assigned_username": "tecnico",
        "complaint": "Não liga", "observations": "Obs", "accompanied_items": "", "due_date": "2025-03-07",
        "diagnosis": "Fonte", "solution": null, "equipment_password": null, "equipment_password_set": false,
        "equipment_has_no_password": false})";
    // Has no text fields at all; the expected bodies still send them as empty strings.
    const char* withPassword = R"({"id": 5, "assigned_user_id": 7, "assigned_username": "tecnico",
        "equipment_password": "1234", "equipment_password_set": true, "equipment_has_no_password": false})";
    // `edit` plays the user between opening and saving, and `body` is the exact serialized text.
    struct Case {
        std::string name;
        Json profile;
        const char* order;
        std::function<void(OrderDetailsForm&)> edit;
        std::string body;
    };
    // Saving without a change shows that the body holds each field the rights cover, not just the
    // edited ones.
    const auto none = [](OrderDetailsForm&) {};
    const Json creator = employeeProfile(creatorPermissions);
    const Json bothRights = technicianProfile(allTechnician);
    const Json noPasswordRead = technicianProfile({"orders.edit_technical"});
    // The password keys appear in three situations. A typed " 4321" is sent with its leading
    // space, a stored "1234" that is emptied is sent as "", and the no-password box sends null
    // with the flag true. Three blanks with nothing stored add no keys. Complaint and due date go
    // with the intake right, diagnosis and solution with the technical one, and the owner sends
    // both groups.
    const Case cases[] = {
        {"intake editor, no due day", creator, unassigned,
         [](OrderDetailsForm& f) { f.setText("complaintText", QStringLiteral("  Não liga às vezes ")); },
         R"({"complaint":"  Não liga às vezes ","observations":"","accompanied_items":"Carregador","due_date":null})"},
        {"intake editor picks a due day", creator, unassigned,
         [](OrderDetailsForm& f) { f.setDueDay(QDate(2025, 4, 9)); },
         R"({"complaint":"Não liga","observations":"","accompanied_items":"Carregador","due_date":"2025-04-09"})"},
        {"technician without password rights", noPasswordRead, assigned,
         [](OrderDetailsForm& f) {
             f.setText("diagnosisText", QStringLiteral("Fonte queimada"));
             f.setText("solutionText", QStringLiteral("Troca da fonte"));
         },
         R"({"observations":"Obs","accompanied_items":"","diagnosis":"Fonte queimada","solution":"Troca da fonte"})"},
        {"both rights, no password anywhere", bothRights, assigned, none,
         R"({"observations":"Obs","accompanied_items":"","diagnosis":"Fonte","solution":""})"},
        {"both rights, blanks are no password", bothRights, assigned,
         [](OrderDetailsForm& f) {
             f.setText("observationsText", {});
             f.setText("diagnosisText", {});
             f.setPasswordText(QStringLiteral("   "));
         },
         R"({"observations":"","accompanied_items":"","diagnosis":"","solution":""})"},
        {"both rights, a typed password", bothRights, assigned,
         [](OrderDetailsForm& f) { f.setPasswordText(QStringLiteral(" 4321")); },
         R"({"observations":"Obs","accompanied_items":"","diagnosis":"Fonte","solution":"","equipment_password":" 4321","equipment_has_no_password":false})"},
        {"both rights, stored password emptied", bothRights, withPassword,
         [](OrderDetailsForm& f) { f.setPasswordText({}); },
         R"({"observations":"","accompanied_items":"","diagnosis":"","solution":"","equipment_password":"","equipment_has_no_password":false})"},
        {"both rights, no-password box", bothRights, withPassword,
         [](OrderDetailsForm& f) { f.setNoPassword(true); },
         R"({"observations":"","accompanied_items":"","diagnosis":"","solution":"","equipment_password":null,"equipment_has_no_password":true})"},
        {"owner", ownerProfile(), assigned, none,
         R"({"complaint":"Não liga","observations":"Obs","accompanied_items":"","due_date":"2025-03-07","diagnosis":"Fonte","solution":""})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        signIn(c.profile);
        auto form = open(orderJson(c.order));
        c.edit(*form);
        // Comparing the dumped text makes a changed key order, a trimmed blank or a null in place
        // of "" fail, which a check of single fields could miss.
        EXPECT_EQ(form->saveBody().dump(), c.body);
    }
}

// The employee is not the creator (9), so the shared texts are disabled and saving is hidden.
// Claiming is still offered because nobody is assigned and the profile holds "orders.claim".
TEST_F(OrderDetailsTest, LayoutRules) {
    signIn(employeeProfile(creatorPermissions));
    auto form = open(orderJson(R"({"id": 5, "number": 41, "customer_name": "Ana", "created_by_user_id": 9,
        "assigned_user_id": null, "equipment": "", "equipment_password_masked": true, "due_date": null,
        "photos": [{"id": 1, "filename": "frente.jpg"}, {"id": 2, "filename": null}],
        "items": [{"description": "Tela", "quantity": "1.000", "unit_price": 350.5, "product_id": 3}]})"));
    EXPECT_EQ(form->title(), QStringLiteral("OS #41 • Ana"));
    EXPECT_EQ(form->equipmentLine(), QStringLiteral("Equipamento: não informado"));
    EXPECT_TRUE(form->maskedPasswordShown());
    EXPECT_FALSE(form->canReadPassword());
    EXPECT_FALSE(form->sharedTextsEnabled());
    EXPECT_FALSE(form->saveShown());
    EXPECT_FALSE(form->technicianRowShown());
    EXPECT_TRUE(form->claimShown());
    EXPECT_EQ(form->dueButtonText(), QStringLiteral("Sem previsão de entrega"));
    // ASSERT stops the test before the rows below are indexed in a list that is too short.
    ASSERT_EQ(form->photos().size(), 2);
    EXPECT_EQ(rowValue(form->photos()[0], "label").toString(), QStringLiteral("frente.jpg"));
    EXPECT_EQ(rowValue(form->photos()[1], "label").toString(), QStringLiteral("Foto"));
    ASSERT_EQ(form->items().size(), 1);
    // The quantity arrives as the text "1.000" and loses its zeros; the price arrives as the
    // number 350.5 and gains a second decimal.
    EXPECT_EQ(rowValue(form->items()[0], "subtitle").toString(),
              QStringLiteral("Quantidade: 1 • Unitário: R$ 350,50"));

    // A refresh brings the assignment and a due date; typed texts and rights stay.
    form->setText("complaintText", QStringLiteral("digitado"));
    form->mergeShownOrder(
        orderJson(R"({"assigned_user_id": 7, "assigned_username": "tecnico", "equipment": "TV",
        "due_date": "2025-05-01", "equipment_password_masked": false, "photos": []})"));
    EXPECT_FALSE(form->claimShown());
    EXPECT_EQ(form->equipmentLine(), QStringLiteral("Equipamento: TV"));
    EXPECT_FALSE(form->maskedPasswordShown());
    // The merged 2025-05-01 isn't drawn as a date on the button; a due date present when the form
    // opens is, as 07/03/2025 shows further down.
    EXPECT_EQ(form->dueButtonText(), QStringLiteral("Definir prazo"));
    EXPECT_EQ(form->complaintText(), QStringLiteral("digitado"));
    EXPECT_EQ(form->shownOrder()["number"], 41); // keys missing from the answer keep their values
    EXPECT_TRUE(form->photos().isEmpty());
    // Both rights are those computed at opening, although the merged order now has an assignee.
    EXPECT_TRUE(form->canManagePhotos() == false && form->canViewTechnical());

    // The owner gets the technician row instead of the claim button; a customer-less title reads "Cliente".
    signIn(ownerProfile());
    // A second form is opened because the rights of the first were computed for the employee.
    auto owned = open(orderJson(R"({"id": 6, "number": 2, "customer_name": null, "assigned_user_id": null,
        "equipment": "Notebook", "equipment_password": "abc", "equipment_password_masked": true, "due_date": "2025-03-07"})"));
    EXPECT_EQ(owned->title(), QStringLiteral("OS #2 • Cliente"));
    EXPECT_TRUE(owned->technicianRowShown());
    EXPECT_FALSE(owned->claimShown());
    EXPECT_EQ(owned->technicianText(), QStringLiteral("Técnico: Sem técnico atribuído"));
    EXPECT_FALSE(owned->maskedPasswordShown()); // the owner reads the password itself
    EXPECT_EQ(owned->dueButtonText(), QStringLiteral("Entrega prevista: 07/03/2025"));
    EXPECT_EQ(owned->passwordText(), QStringLiteral("abc"));
    // Showing the password is a state of its own: the text could be read from the form before the
    // toggle as well.
    owned->togglePasswordVisible();
    EXPECT_TRUE(owned->passwordVisible());
    owned->setNoPassword(true);
    EXPECT_EQ(owned->passwordText(), QString()); // checking the box empties the password
}

} // namespace
