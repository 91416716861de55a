// The voucher paper on screen: a desk repaints it all day, so its painting
// must not leave memory behind.
#include "../VoucherFixtures.h"
#include "vouchers/layout/VoucherPaper.h"

#include <QImage>

#include <gtest/gtest.h>
#include <malloc.h>

namespace fin {
namespace {

// Bytes the program holds on the heap.
long long heapInUse()
{
    return static_cast<long long>(mallinfo2().uordblks);
}

// Thousands of repaints of a page with its attachment icon leave the heap
// where it stood after the first few: the icon is the same icon every time,
// so Qt's picture cache holds it once.
TEST(VoucherPaper, RepaintsLeaveTheHeapWhereItWas)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer keeps the heap of its own";
#endif
    VoucherPage page(test::demoLikeLayout(), VoucherKind::Payment);
    page.iconVisible = true;
    page.iconLeft = 20;
    page.iconTop = 20;
    VoucherPaper paper;
    paper.resize(800, 600);
    paper.show(&page);
    ASSERT_FALSE(paper.iconRect().isEmpty());
    QImage image(paper.size(), QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < 50; ++i) {
        paper.render(&image);
    }
    const long long before = heapInUse();
    for (int i = 0; i < 4000; ++i) {
        paper.render(&image);
    }
    const long long after = heapInUse();
    std::printf("heap in use: %lld bytes before, %lld after 4000 repaints\n", before, after);
    EXPECT_LT(after - before, 256 * 1024);
}

} // namespace
} // namespace fin
