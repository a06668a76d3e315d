// The day cursor: filter, order, insert/edit/post/cancel/delete and the return
// to browsing.
#include "store_fixture.h"

#include <functional>

namespace lembrix::test {

namespace {

using State = Cursor::State;

// Each test starts with an open day cursor on an empty table and "5/3/2024" as the selected day.
// The cursor's filter and range callbacks read selecionado through the fixture, so a test changes
// the day by assigning the string and then calling refilter().
class DayCursorTest : public StoreTest {
protected:
    // The base SetUp has to run first, because it creates the table file that dayCursor() opens.
    void SetUp() override {
        StoreTest::SetUp();
        table = dayCursor();
    }

    // Leaves the edit pending, so the test chooses how it ends: post, refilter, moveTo, cancel or
    // remove. It needs a current record, since edit() on an empty day starts an insert instead.
    void editDescription(const QString& text) {
        table->edit();
        table->setFieldText(field::Descricao, text);
    }

    // Being a member of the derived class, the cursor is destroyed before the base's tmp,
    // selecionado and afterPosts, which its file and callbacks depend on.
    std::unique_ptr<Cursor> table;
};

TEST_F(DayCursorTest, ListsTheDayInTimeOrderAndStandsOnTheFirstAfterRefilter) {
    add(*table, "5/3/2024", "14:30");
    add(*table, "5/3/2024", "09:05");
    EXPECT_EQ(table->fieldText(field::Hora), "09:05"); // posted record stays current
    add(*table, "6/3/2024", "08:00");

    // Moves off the first row, so that row 0 after the refilter is the refilter's doing.
    table->moveTo(1);
    table->refilter();
    EXPECT_EQ(hours(*table), QStringList({"09:05", "14:30"}));
    EXPECT_EQ(table->currentRow(), 0);
    EXPECT_EQ(table->fieldText(field::Hora), "09:05");

    selecionado = "6/3/2024";
    table->refilter();
    EXPECT_EQ(hours(*table), QStringList({"08:00"}));
}

TEST_F(DayCursorTest, FilterComparesTheDayTextNotTheDate) {
    // Data and DataKey differ here: the key is the same day as the next record's, and only the
    // text of Data tells the two apart. The times differ because day and time together must be
    // unique.
    add(*table, "05/03/2024", "10:00", "zeros", "5/3/2024");
    add(*table, "5/3/2024", "11:00", "plain");
    table->refilter();
    EXPECT_EQ(hours(*table), QStringList({"11:00"}));

    selecionado = "05/03/2024";
    table->refilter();
    EXPECT_EQ(hours(*table), QStringList({"10:00"}));
}

TEST(DayFilter, AcceptsOnlyTheSameCharacters) {
    const auto& def = store::compromissoTable();
    const struct {
        QString data, selecionado;
        bool accepted;
    } cases[] = {
        {"5/3/2024", "5/3/2024", true},
        {"05/03/2024", "5/3/2024", false},
        {"5/3/2024 ", "5/3/2024", false},
        {"5/3/202", "5/3/2024", false},
        {"", "", false},
        {QString(), "", false},
        {"Março", "março", false},
        {"ç", "ç", true},
    };
    for (const auto& c : cases) {
        // The key is "5/3/2024" in each case, so the outcome depends on the text of Data alone. An
        // empty selection accepts nothing, not even an empty or null Data.
        const db::Record r(&def, {c.data, "10:00", "d", "5/3/2024"});
        EXPECT_EQ(store::dayFilterAccepts(r, c.selecionado), c.accepted)
            << c.data.toStdString() << " vs " << c.selecionado.toStdString();
    }
}

TEST_F(DayCursorTest, ReadsOnlyTheSelectedDaysRecords) {
    for (int d = 1; d <= 20; ++d)
        add(*table, QStringLiteral("%1/3/2024").arg(d), "10:00");
    add(*table, "5/3/2024", "11:00");
    int seen = 0;
    // Set after the adds, so only the refilter is counted. The table holds 21 records, two of them
    // on 5/3; a count of 2 shows that filterRange narrows the read before the filter is asked,
    // where a full scan would give 21.
    table->onFilterRecord = [&](const db::Record& r) {
        ++seen;
        return store::dayFilterAccepts(r, selecionado);
    };
    table->refilter();
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(hours(*table), QStringList({"10:00", "11:00"}));
}

TEST_F(DayCursorTest, DuplicateKeyIsRefusedAndTheRecordStaysPending) {
    add(*table, "5/3/2024", "10:00", "first");
    table->insert();
    table->setFieldText(field::Data, "5/3/2024");
    table->setFieldText(field::DataKey, "05/03/2024"); // same day, other text
    table->setFieldText(field::Hora, "10:00");
    table->setFieldText(field::Descricao, "second");
    EXPECT_THROW(table->post(), EngineError);
    EXPECT_EQ(table->state(), State::Inserting);
    EXPECT_EQ(table->fieldText(field::Descricao), "second");
    EXPECT_EQ(table->fieldText(field::Hora), "10:00");
    // Only the first add counted: a refused post does not run afterPost.
    EXPECT_EQ(afterPosts, 1);

    // The refused record is still pending, so correcting the time is enough to post it without
    // typing the rest again.
    table->setFieldText(field::Hora, "10:01");
    table->post();
    EXPECT_EQ(table->state(), State::Browsing);
    EXPECT_EQ(afterPosts, 2);
    table->refilter();
    EXPECT_EQ(hours(*table), QStringList({"10:00", "10:01"}));
    EXPECT_EQ(table->row(0).text(field::Descricao), "first");
}

TEST_F(DayCursorTest, EditThatMovesOntoAnotherKeyIsRefused) {
    add(*table, "5/3/2024", "10:00");
    add(*table, "5/3/2024", "11:00");
    table->edit();
    table->setFieldText(field::Hora, "10:00");
    EXPECT_THROW(table->post(), EngineError);
    EXPECT_EQ(table->state(), State::Editing);
    // Without the cancel, refilter() would try to post the pending edit and meet the same
    // duplicate key.
    table->cancel();
    table->refilter();
    EXPECT_EQ(hours(*table), QStringList({"10:00", "11:00"}));
}

TEST_F(DayCursorTest, PostWhileBrowsingIsRefused) {
    add(*table, "5/3/2024", "10:00");
    EXPECT_THROW(table->post(), DatabaseError);
    EXPECT_EQ(table->state(), State::Browsing);
    EXPECT_EQ(afterPosts, 1);
    // EXPECT_THROW also accepts classes derived from the one it names, so a second attempt with
    // the EngineError handler first tells the two kinds apart.
    try {
        table->post();
    } catch (const EngineError&) {
        ADD_FAILURE() << "a misuse is not an engine error";
    } catch (const DatabaseError&) {
    }
}

TEST_F(DayCursorTest, EditOnAnEmptyDayInserts) {
    table->edit();
    EXPECT_EQ(table->state(), State::Inserting);
    // The one row is the pending blank record; nothing has been stored yet.
    EXPECT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->fieldText(field::Hora), "");
}

TEST_F(DayCursorTest, EditWhilePendingChangesNothing) {
    add(*table, "5/3/2024", "10:00", "a");
    editDescription("b");
    // A second edit() must not reload the stored "a" over the "b" already written.
    table->edit();
    EXPECT_EQ(table->state(), State::Editing);
    EXPECT_EQ(table->fieldText(field::Descricao), "b");
}

TEST_F(DayCursorTest, DeleteWhileInsertingDiscardsTheNewRecord) {
    add(*table, "5/3/2024", "10:00");
    table->insert();
    table->setFieldText(field::Data, "5/3/2024");
    table->setFieldText(field::DataKey, "5/3/2024");
    table->setFieldText(field::Hora, "11:00");
    // With an insert pending, remove() only drops the new row. The stored 10:00 record must
    // survive, which the refilter confirms.
    table->remove();
    EXPECT_EQ(table->state(), State::Browsing);
    table->refilter();
    EXPECT_EQ(hours(*table), QStringList({"10:00"}));
}

TEST_F(DayCursorTest, DeleteWithNoRecordsIsRefused) {
    EXPECT_THROW(table->remove(), DatabaseError);
    EXPECT_EQ(table->state(), State::Browsing);
    EXPECT_FALSE(table->hasRecord());
}

TEST_F(DayCursorTest, DeleteMakesTheNextRecordCurrentOrThePreviousAtTheEnd) {
    for (const char* h : {"08:00", "09:00", "10:00"})
        add(*table, "5/3/2024", h);
    // From 08:00, 09:00, 10:00, removing row 1 brings 10:00 into its place. Removing that last row
    // falls back to 08:00, and removing 08:00 leaves row -1, where fieldText() gives an empty text
    // instead of throwing.
    table->moveTo(1);
    table->remove();
    EXPECT_EQ(table->fieldText(field::Hora), "10:00");
    table->remove();
    EXPECT_EQ(table->fieldText(field::Hora), "08:00");
    table->remove();
    EXPECT_FALSE(table->hasRecord());
    EXPECT_EQ(table->currentRow(), -1);
    EXPECT_EQ(table->fieldText(field::Hora), "");
}

TEST_F(DayCursorTest, DeleteWhileEditingDropsTheChanges) {
    add(*table, "5/3/2024", "10:00");
    add(*table, "5/3/2024", "11:00");
    table->moveTo(0);
    editDescription("changed");
    table->remove();
    EXPECT_EQ(table->state(), State::Browsing);
    EXPECT_EQ(hours(*table), QStringList({"11:00"}));
    // "x" is the default description from add(), so the dropped "changed" did not leak into the
    // record that became current.
    EXPECT_EQ(table->fieldText(field::Descricao), "x");
}

TEST_F(DayCursorTest, InsertShowsAPendingRowAtTheCurrentPositionAndCancelReturns) {
    add(*table, "5/3/2024", "09:05");
    add(*table, "5/3/2024", "14:30");
    // The 14:30 record, posted last, is current at row 1. The blank row takes that position and
    // pushes 14:30 to row 2 until the cancel.
    table->insert();
    EXPECT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->currentRow(), 1);
    EXPECT_EQ(table->row(1).text(field::Hora), "");
    EXPECT_EQ(table->row(2).text(field::Hora), "14:30");
    table->cancel();
    EXPECT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->currentRow(), 1);
    EXPECT_EQ(table->fieldText(field::Hora), "14:30");
}

TEST_F(DayCursorTest, ReturnToBrowsingPostsAWrittenEditAndRunsAfterPost) {
    add(*table, "5/3/2024", "09:05", "old");
    add(*table, "5/3/2024", "14:30", "other");
    table->moveTo(1);
    const int before = afterPosts;
    editDescription("new");
    // refilter() posts the written edit before it reads the day again, then stands on the first
    // row.
    table->refilter();
    EXPECT_EQ(table->state(), State::Browsing);
    EXPECT_EQ(afterPosts, before + 1);
    EXPECT_EQ(table->row(1).text(field::Descricao), "new");
    EXPECT_EQ(table->currentRow(), 0);

    table->edit(); // nothing written: dropped, no after-post
    table->refilter();
    EXPECT_EQ(table->state(), State::Browsing);
    EXPECT_EQ(afterPosts, before + 1);
}

TEST_F(DayCursorTest, ReturnToBrowsingTakesTheUpdatersTexts) {
    add(*table, "5/3/2024", "09:05", "old");
    QString typed;
    // Stands in for an input control that holds its text until the cursor asks for it. The
    // exchange empties typed, so the text is handed over once; later calls write nothing, which
    // matters because setFieldText() throws while browsing.
    table->addUpdater([&] {
        if (!typed.isEmpty())
            table->setFieldText(field::Descricao, std::exchange(typed, QString()));
    });
    table->edit();
    typed = "from the edit";
    // Moving to the row that is already current still ends the edit: the updater's text is
    // collected first, which makes the edit a written one to be posted.
    table->moveTo(0);
    EXPECT_EQ(table->state(), State::Browsing);
    EXPECT_EQ(table->fieldText(field::Descricao), "from the edit");
    EXPECT_EQ(afterPosts, 2);
}

// The record is stored by then: the failure reaches the caller, never as one
// of the kinds that say the post was refused.
TEST_F(DayCursorTest, AfterPostErrorsReachTheCallerAsFailuresAfterTheRecordWasStored) {
    add(*table, "5/3/2024", "09:05");
    for (const auto& fail :
         std::vector<std::function<void()>>{[] { throw ConversionError("from after post"); },
                                            [] { throw EngineError("from after post"); }}) {
        // Assigned after the add, which would otherwise fail itself.
        table->afterPost = fail;
        // The second round writes the text already stored, and it is still posted: an edit counts
        // as written once a field is set, even to an equal value.
        editDescription("changed");
        try {
            table->refilter();
            ADD_FAILURE() << "the after-post failure was lost";
        } catch (const AfterPostError& e) {
            EXPECT_EQ(e.message(), "from after post");
        }
        // Browsing, not Editing: the record is in the table, so the caller has nothing to post
        // again.
        EXPECT_EQ(table->state(), State::Browsing);
        EXPECT_EQ(table->fieldText(field::Descricao), "changed");
    }
}

TEST_F(DayCursorTest, NewRecordWithoutDateAndTimeIsNeverStored) {
    table->insert();
    table->setFieldText(field::Descricao, "only a description");
    // The written description makes refilter() try to post the record, and the refusal leaves it
    // pending.
    EXPECT_THROW(table->refilter(), DatabaseError);
    EXPECT_EQ(table->state(), State::Inserting);
    table->cancel();
    // The alarm cursor has no day filter, so it would show a stored record with an empty date that
    // the day cursor hides.
    EXPECT_FALSE(alarmCursor()->hasRecord());
}

TEST_F(DayCursorTest, UnreadableDateKeyFailsAtPostAndKeepsTheRecord) {
    table->insert();
    table->setFieldText(field::Data, "31/2/2024");
    // 31 February does not exist, but setting the field accepts the text. The conversion to a date
    // happens at post, and the text stays as typed for correction.
    table->setFieldText(field::DataKey, "31/2/2024");
    table->setFieldText(field::Hora, "10:00");
    EXPECT_THROW(table->post(), ConversionError);
    EXPECT_EQ(table->state(), State::Inserting);
    EXPECT_EQ(table->fieldText(field::DataKey), "31/2/2024");
}

TEST_F(DayCursorTest, PostedRecordStaysCurrentWhenTheFilterPassesIt) {
    for (const char* h : {"08:00", "12:00", "16:00"})
        add(*table, "5/3/2024", h);
    add(*table, "5/3/2024", "10:00");
    // The new record takes its place in time order, between 08:00 and 12:00, and the cursor
    // follows it there.
    EXPECT_EQ(table->currentRow(), 1);
    EXPECT_EQ(table->fieldText(field::Hora), "10:00");
    EXPECT_EQ(hours(*table), QStringList({"08:00", "10:00", "12:00", "16:00"}));
}

TEST_F(DayCursorTest, EditOfARecordDeletedElsewhereIsRefused) {
    add(*table, "5/3/2024", "10:00");
    auto other = dayCursor();
    // The edit begins while the record still exists; the other cursor then deletes it. The post
    // must fail rather than store the record anew, and the changed text stays pending.
    editDescription("changed");
    other->remove();
    EXPECT_THROW(table->post(), EngineError);
    EXPECT_EQ(table->state(), State::Editing);
}

TEST_F(DayCursorTest, ListenersHearStateDataSetAndRecord) {
    add(*table, "5/3/2024", "10:00");
    std::vector<Cursor::Change> heard;
    table->addListener([&](Cursor::Change c) { heard.push_back(c); });
    table->insert();
    // Searched for rather than compared whole, as insert() may announce other changes too. Writing
    // a field, below, must announce exactly one Record change.
    EXPECT_NE(std::find(heard.begin(), heard.end(), Cursor::Change::State), heard.end());
    heard.clear();
    table->setFieldText(field::Descricao, "typed");
    EXPECT_EQ(heard, std::vector<Cursor::Change>{Cursor::Change::Record});
    heard.clear();
    table->cancel();
    table->refilter();
    EXPECT_NE(std::find(heard.begin(), heard.end(), Cursor::Change::DataSet), heard.end());
}

TEST_F(DayCursorTest, MisuseIsADatabaseError) {
    EXPECT_THROW(table->setFieldText(field::Descricao, "x"), DatabaseError); // browsing
    EXPECT_THROW(table->fieldText("Nada"), DatabaseError);
    table->insert();
    EXPECT_THROW(table->setFieldText("Nada", "x"), DatabaseError);
    EXPECT_THROW(table->moveTo(5), DatabaseError);
    // The directory is fixed while the cursor is open, so it has to be set before open(), as the
    // fixture does.
    EXPECT_THROW(table->setDirectory("/elsewhere"), DatabaseError);
}

} // namespace

} // namespace lembrix::test
