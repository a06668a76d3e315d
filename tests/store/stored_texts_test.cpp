// What the file keeps: whole texts within the widths, blanks, and everything
// after closing and opening again.
#include "store_fixture.h"

namespace lembrix::test {

namespace {

TEST_F(StoreTest, TextsWithinTheirWidthsAreStoredWhole) {
    // 100 characters: accents count one each, and so does an emoji (two UTF-16 units).
    QString descricao = QStringLiteral("Reunião com a coordenação 😀 ");
    // A character takes at most two UTF-16 units, so 200 units hold at least 100 characters, and
    // the next loop can trim down to exactly 100.
    while (descricao.size() < 200)
        descricao += QStringLiteral("çãé😀");
    // An emoji ends in a low surrogate and goes as a pair, since chopping one unit would leave
    // half a character behind.
    while (db::characterCount(descricao) > 100)
        descricao.chop(descricao.back().isLowSurrogate() ? 2 : 1);
    ASSERT_EQ(db::characterCount(descricao), 100);
    const QString hora = QStringLiteral("ç9:05:00"); // 8 characters, 9 bytes
    {
        // The block destroys the writing cursor before another one reads the record back.
        auto table = dayCursor();
        add(*table, "25/12/2024", hora, descricao);
    }
    auto table = alarmCursor();
    EXPECT_EQ(table->fieldText(field::Descricao), descricao);
    EXPECT_EQ(table->fieldText(field::Hora), hora);
    EXPECT_EQ(table->fieldText(field::Data), "25/12/2024");
}

TEST_F(StoreTest, TextLongerThanItsWidthIsRefusedAtPost) {
    auto table = dayCursor();
    const struct {
        QString field, text;
    } cases[] = {
        {field::Descricao, QString(101, QChar(u'ã'))},
        {field::Hora, QStringLiteral("14:30:159")},
        {field::Data, QStringLiteral("05/03/20244")},
    };
    for (const auto& c : cases) {
        table->insert();
        // Every pass starts from values that fit, then overwrites one field, so only that field
        // can cause the refusal.
        table->setFieldText(field::Data, "5/3/2024");
        table->setFieldText(field::DataKey, "5/3/2024");
        table->setFieldText(field::Hora, "10:00");
        table->setFieldText(c.field, c.text);
        EXPECT_THROW(table->post(), DatabaseError) << c.field.toStdString();
        // A refused post keeps the insert open with the text as typed. The cancel below drops it,
        // so the next pass begins with a fresh insert.
        EXPECT_EQ(table->state(), Cursor::State::Inserting);
        EXPECT_EQ(table->fieldText(c.field), c.text);
        table->cancel();
    }
    EXPECT_FALSE(alarmCursor()->hasRecord());
}

TEST_F(StoreTest, BlankFieldsReadAsEmptyTexts) {
    auto table = dayCursor();
    add(*table, "5/3/2024", "10:00", "");
    table->edit();
    table->setFieldText(field::Descricao, "x");
    // A description that held a text and was emptied again must end up blank, just like one that
    // was never filled.
    table->setFieldText(field::Descricao, "");
    table->post();
    auto alarm = alarmCursor();
    EXPECT_TRUE(alarm->hasRecord());
    EXPECT_EQ(alarm->fieldText(field::Descricao), "");
    EXPECT_TRUE(alarm->row(0).isBlank(field::Descricao));
}

TEST_F(StoreTest, StoredRecordsOutliveTheCursor) {
    {
        auto table = dayCursor();
        add(*table, "5/3/2024", "09:05", "durável");
        add(*table, "5/3/2024", "14:30", "também");
        // Rows count from 0 in key order, so this is the 14:30 record, "também", which the second
        // cursor must find as "alterado".
        table->moveTo(1);
        table->edit();
        table->setFieldText(field::Descricao, "alterado");
        table->post();
        table->close();
        EXPECT_FALSE(table->isOpen());
    }
    auto table = dayCursor();
    EXPECT_EQ(hours(*table), QStringList({"09:05", "14:30"}));
    EXPECT_EQ(table->row(0).text(field::Descricao), "durável");
    EXPECT_EQ(table->row(1).text(field::Descricao), "alterado");
}

TEST_F(StoreTest, RelativeDirectoryIsTakenFromTheCurrentDirectory) {
    // The current directory belongs to the whole process, so it is put back before the
    // expectations run.
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(tmp.path()));
    Cursor here(store::compromissoTable(), fs);
    here.open(); // empty directory: the current one
    Cursor dot(store::compromissoTable(), fs);
    dot.setDirectory(".");
    dot.open();
    QDir::setCurrent(saved);
    EXPECT_TRUE(here.isOpen());
    EXPECT_TRUE(dot.isOpen());
}

} // namespace

} // namespace lembrix::test
