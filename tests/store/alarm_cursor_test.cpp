// The alarm cursor: key order, nearest search and buffering.
#include "store_fixture.h"

namespace lembrix::test {

namespace {

// Records are written through the day cursor and read through a separate alarm cursor, which a
// test opens itself, usually after adding its rows.
class AlarmCursorTest : public StoreTest {
protected:
    void SetUp() override {
        // The base fixture is set up first, before the day cursor is opened from it.
        StoreTest::SetUp();
        table = dayCursor();
    }

    // Every record in key order, as "Data Hora".
    QStringList listed(Cursor& c) { return listRecords(c, {field::Data, field::Hora}); }

    std::unique_ptr<Cursor> table;
};

// Compared as text, day 10 would come before day 5 and 31 December after 1 January; the expected
// list shows dates compared as dates, and the time deciding only within a day.
TEST_F(AlarmCursorTest, KeyOrderIsCalendarDayThenTimeText) {
    add(*table, "10/3/2024", "08:00");
    add(*table, "5/3/2024", "14:30");
    add(*table, "1/1/2024", "23:59");
    add(*table, "31/12/2023", "00:00");
    add(*table, "5/3/2024", "09:05");
    auto alarm = alarmCursor();
    EXPECT_EQ(listed(*alarm), QStringList({"31/12/2023 00:00", "1/1/2024 23:59", "5/3/2024 09:05",
                                           "5/3/2024 14:30", "10/3/2024 08:00"}));
}

TEST_F(AlarmCursorTest, NearestComparesTheWholeTimeKey) {
    for (const char* h : {"14:29", "14:30", "14:31"})
        add(*table, "5/3/2024", h);
    add(*table, "6/3/2024", "00:00");
    auto alarm = alarmCursor();
    // Times compare as text, so "14:30:00" is longer than "14:30" and sorts after it: the search
    // passes that record and stops on 14:31. An empty time sorts before them all and finds the
    // day's first record.
    const struct {
        const char* day;
        const char* time;
        const char* found;
    } cases[] = {
        {"5/3/2024", "14:30", "5/3/2024 14:30"},    {"5/3/2024", "14:30:00", "5/3/2024 14:31"},
        {"5/3/2024", "14:30:15", "5/3/2024 14:31"}, {"5/3/2024", "14:29:59", "5/3/2024 14:30"},
        {"5/3/2024", "14:32", "6/3/2024 00:00"},    {"05/03/2024", "", "5/3/2024 14:29"},
        {"1/1/2000", "23:59:59", "5/3/2024 14:29"},
    };
    for (const auto& c : cases) {
        nearest(*alarm, c.day, c.time);
        EXPECT_EQ(alarm->fieldText(field::Data) + ' ' + alarm->fieldText(field::Hora), c.found)
            << c.day << ' ' << c.time;
        EXPECT_EQ(alarm->state(), Cursor::State::Browsing);
    }
}

// Past the end the search falls back to the last record, so having a record does not prove that it
// lies at or after the key.
TEST_F(AlarmCursorTest, NearestAfterEveryAppointmentStandsOnTheLatest) {
    add(*table, "4/3/2024", "18:00", "earlier");
    add(*table, "5/3/2024", "08:00", "latest");
    auto alarm = alarmCursor();
    nearest(*alarm, "6/3/2024", "00:00:00");
    EXPECT_TRUE(alarm->hasRecord());
    EXPECT_EQ(alarm->fieldText(field::Descricao), "latest");
}

TEST_F(AlarmCursorTest, NearestOnAnEmptyTableLeavesNoRecord) {
    auto alarm = alarmCursor();
    nearest(*alarm, "5/3/2024", "14:30:15");
    EXPECT_FALSE(alarm->hasRecord());
    // Without a record, fields read as empty text instead of throwing.
    for (const QString& f : {field::Data, field::Hora, field::Descricao, field::DataKey})
        EXPECT_EQ(alarm->fieldText(f), "") << f.toStdString();
}

TEST_F(AlarmCursorTest, KeyEntryReadsDatesAtOnceAndTakesOnlyKeyFields) {
    auto alarm = alarmCursor();
    alarm->setKey();
    EXPECT_EQ(alarm->state(), Cursor::State::KeyEntry);
    // The date is converted as the field is set, so bad text throws here and not at the search.
    EXPECT_THROW(alarm->setFieldText(field::DataKey, "not a date"), ConversionError);
    EXPECT_THROW(alarm->setFieldText(field::Descricao, "x"), DatabaseError);
}

TEST_F(AlarmCursorTest, ChangesThroughTheDayCursorShowOnlyAfterTheNextSearch) {
    add(*table, "5/3/2024", "10:00", "first");
    add(*table, "5/3/2024", "11:00", "second");
    auto alarm = alarmCursor();
    nearest(*alarm, "5/3/2024", "09:00:00");
    ASSERT_EQ(alarm->fieldText(field::Descricao), "first");

    // The alarm cursor stands on this very row; it goes on answering from its buffered copy after
    // the row is removed.
    table->moveTo(0);
    table->remove();
    EXPECT_EQ(alarm->fieldText(field::Descricao), "first");
    EXPECT_EQ(alarm->fieldText(field::Hora), "10:00");

    nearest(*alarm, "5/3/2024", "09:00:00");
    EXPECT_EQ(alarm->fieldText(field::Descricao), "second");

    // 09:30 falls between the search key and the 11:00 record, so only a new search moves to it.
    add(*table, "5/3/2024", "09:30", "new");
    EXPECT_EQ(alarm->fieldText(field::Descricao), "second");
    nearest(*alarm, "5/3/2024", "09:00:00");
    EXPECT_EQ(alarm->fieldText(field::Descricao), "new");
}

TEST_F(AlarmCursorTest, OpenStandsOnTheFirstRecord) {
    add(*table, "6/3/2024", "07:00", "later");
    add(*table, "5/3/2024", "23:00", "first");
    auto alarm = alarmCursor();
    EXPECT_EQ(alarm->fieldText(field::Descricao), "first");
    EXPECT_EQ(alarm->fieldText(field::DataKey), "05/03/2024");
    // Two records are stored, yet the cursor counts just the one it has buffered.
    EXPECT_EQ(alarm->rowCount(), 1);
}

} // namespace

} // namespace lembrix::test
