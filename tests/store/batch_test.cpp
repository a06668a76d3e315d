// A batch: the posts it spans reach the file together, or not at all.
#include "store_fixture.h"

namespace lembrix::test {

namespace {

class BatchTest : public StoreTest {
protected:
    QStringList everything() { return listRecords(*alarmCursor(), {field::Data, field::Hora}); }
};

TEST_F(BatchTest, PostsReachTheFileOnlyAtCommit) {
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "ended without commit");
        auto table = alarmCursor();
        {
            db::Batch batch(*table);
            add(*table, "5/3/2024", "09:00");
            add(*table, "6/3/2024", "10:00");
            // A refused post inside the batch keeps the others.
            EXPECT_THROW(add(*table, "5/3/2024", "09:00"), EngineError);
            table->cancel();
            if (commit)
                batch.commit();
        }
        EXPECT_EQ(everything(),
                  commit ? QStringList({"5/3/2024 09:00", "6/3/2024 10:00"}) : QStringList());
    }
}

TEST_F(BatchTest, NeedsAnOpenCursor) {
    Cursor closed(store::compromissoTable(), fs);
    closed.setDirectory(tmp.path());
    EXPECT_THROW(db::Batch{closed}, DatabaseError);
}

} // namespace

} // namespace lembrix::test
