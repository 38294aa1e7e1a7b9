// The plain HTTP side: start-up documents, bearer-protected lists, the picture upload and the
// pictures it serves.
#include <gtest/gtest.h>
#include <sodium.h>

#include "api/picture.h"
#include "api_harness.h"
#include "raw_socket.h"

namespace korvani::api::test {
namespace {

// Drives the plain HTTP routes of a running backend and checks status codes, JSON bodies and the
// bytes of served pictures. The helpers at the top turn generated pixels into encoded pictures and
// then into form fields, so no picture files are needed on disk. Each test gets its own
// SQLite-backed harness with two signed-in players, a and b; b serves mainly as the wrong owner of
// a valid token. The upload test makes the full round trip: encode, post, fetch, decode and
// compare with the original pixels.
std::string Base64(const std::string& bytes) {
    // The macro's length includes the terminating NUL that libsodium writes, so the buffer is one
    // longer than the text: 3 bytes give 4 characters plus the NUL, 5 in all. The pop_back below
    // drops that NUL, which would otherwise travel inside the form field.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();
    return out;
}

std::string UrlEncode(const std::string& s) {
    std::string out;
    // The bytes are read as unsigned because std::isalnum is undefined for negative values, and a
    // sign-extended byte would print as more than two hex digits.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            out += static_cast<char>(c);
        } else {
            // Room for the percent sign, two hex digits and the NUL. Base64's '+' must take this
            // path and become %2B, since a bare '+' in a form body means a space.
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

// Fills the pixels row by row with the channels interleaved, the fourth being an opaque alpha. The
// cast wraps modulo 256: in the 8 by 8 picture, x=7, y=7, c=2 gives 112+28+120=260, stored as 4.
// The result depends on nothing but the arguments, so a test can call it again to get the expected
// pixels.
Pixels Gradient(int width, int height, int channels) {
    Pixels p{width, height, channels, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                p.data.push_back(
                    static_cast<std::uint8_t>(c == 3 ? 255 : (x * 16 + y * 4 + c * 60)));
    return p;
}

// The two pictures differ in width, 8 against 16, which the upload test uses to tell what was
// served.
const std::string kPng = EncodePng(Gradient(8, 8, 4));
const std::string kJpeg = EncodeJpeg(Gradient(16, 16, 3));
const std::string kHtml = "<html><body><script>alert(document.cookie)</script></body></html>";

class HttpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        h = std::make_unique<Harness>(Store::Sqlite);
        ASSERT_TRUE(h->ok()) << h->error();
        a = h->NewPlayer("9300000001");
        b = h->NewPlayer("9300000002");
    }
    // The form always names player a, whoever's bearer token is passed, so the token alone decides
    // whether the request is the owner's.
    HttpResult Upload(const std::string& image, const std::string& avatar,
                      const std::string& bearer) {
        const std::string body = "Image=" + UrlEncode(image) + "&AvtarName=" + UrlEncode(avatar) +
                                 "&UserId=" + a.user_id;
        return h->PostForm("/api/UploadProfilePic", body, "application/x-www-form-urlencoded",
                           bearer);
    }
    std::unique_ptr<Harness> h;
    SignedIn a, b;
};

TEST_F(HttpTest, StartUpDocuments) {
    json m = h->Get("/api/Activemaintenance").Json();
    EXPECT_TRUE(m["data"].empty());
    // The setting is changed while the server runs, and the next request must already show it.
    h->backend->SetSetting(
        "maintenance",
        R"([{"id":"1","title":"Update","msg":"Back soon","startDate":"a","stopDate":"b","type":"m","isForcefully":true}])");
    m = h->Get("/api/Activemaintenance").Json();
    ASSERT_EQ(m["data"].size(), 1u);
    EXPECT_EQ(m["data"][0]["msg"], "Back soon");
    EXPECT_TRUE(m["data"][0]["isForcefully"]);
    json v = h->Get("/api/appversion").Json();
    EXPECT_DOUBLE_EQ(v["data"]["appVersion"].get<double>(), 2.1);
    EXPECT_TRUE(v["isPaymentActive"].is_boolean());
    json c = h->Get("/api/contactdetail").Json();
    EXPECT_EQ(c["email"], "support@korvani.invalid");
    // An unknown path still answers with a JSON object, so a client can parse the body before
    // looking at the status.
    auto missing = h->Get("/api/nothing");
    EXPECT_EQ(missing.status, 404);
    EXPECT_TRUE(missing.Json().is_object());
}

TEST_F(HttpTest, ListsNeedTheTokenOfTheirOwner) {
    struct Case {
        std::string target;
        std::string bearer;
        int status;
    };
    // A missing or unknown token gives 401, a valid token of another player 403, and a pack that
    // does not exist 404 even for the rightful owner.
    const std::vector<Case> cases = {
        {"/api/userledger?UserId=" + a.user_id, "", 401},
        {"/api/userledger?UserId=" + a.user_id, "not-a-token", 401},
        {"/api/userledger?UserId=" + b.user_id, a.token, 403},
        {"/api/userledger?UserId=" + a.user_id, a.token, 200},
        {"/api/getgamenoticelist?UserId=" + a.user_id, b.token, 403},
        {"/api/getgamenoticelist?UserId=" + a.user_id, a.token, 200},
        {"/api/upiintantinfo?userid=" + a.user_id + "&id=pack-100", a.token, 200},
        {"/api/upiintantinfo?userid=" + a.user_id + "&id=nope", a.token, 404},
    };
    for (const auto& c : cases) {
        auto r = h->Get(c.target, c.bearer);
        EXPECT_EQ(r.status, c.status) << c.target << " " << r.body;
        EXPECT_TRUE(r.Json().is_object()) << r.body;
    }
    json ledger = h->Get("/api/userledger?UserId=" + a.user_id, a.token).Json();
    // Exactly one entry: the requests above, refused or answered, must not have written to the
    // ledger.
    ASSERT_EQ(ledger["data"].size(), 1u);
    EXPECT_EQ(ledger["data"][0]["naration"], "Welcome gold");
    EXPECT_EQ(ledger["data"][0]["amount"], "600");
    EXPECT_EQ(ledger["data"][0]["type"], "Deposit");
    EXPECT_EQ(ledger["data"][0]["transType"], "Credit");
    EXPECT_EQ(ledger["data"][0]["dateTime"], "2026-01-01T00:00:00");
    json notices = h->Get("/api/getgamenoticelist?UserId=" + a.user_id, a.token).Json();
    EXPECT_EQ(notices["data"][0]["subject"], "Welcome");
    json upi = h->Get("/api/upiintantinfo?userid=" + a.user_id + "&id=pack-100", a.token).Json();
    // rfind with position 0 can match nowhere but at the start, so this is a prefix test; the rest
    // of the link is left open.
    EXPECT_EQ(upi["data"]["data"]["payload"]["intentUrl"].get<std::string>().rfind(
                  "upi://pay?pa=korvani@upi", 0),
              0u);
}

// A long history comes a page at a time, newest first, each entry on exactly one page, all of
// it or one kind; without paging parameters the answer is the newest 200 as before.
TEST_F(HttpTest, LedgerPagesNewestFirst) {
    std::string error;
    for (int i = 1; i <= 5; ++i) {
        // A minute between grants gives every entry its own time, so newest first has one right
        // answer. The amounts are in hundredths: i * 100 shows up in the list as i gold.
        h->clock.AdvanceMs(60 * 1000);
        ASSERT_TRUE(h->backend->GrantGold(a.user_id, i * 100, Purse::Bonus,
                                          "page-" + std::to_string(i), error))
            << error;
    }
    // The query is appended after UserId, so it must be empty or begin with '&'.
    auto page = [&](const std::string& query) {
        return h->Get("/api/userledger?UserId=" + a.user_id + query, a.token).Json()["data"];
    };
    EXPECT_EQ(page("").size(), 6u);  // five grants and the welcome gold
    // Pages count from 0: with a size of 2, page 1 skips "5" and "4" and holds "3" and "2". A page
    // past the end is empty, not an error, and unusable numbers fall back to the defaults. The
    // kind is filtered before paging, so page 1 of type 1 continues with "2" and "1".
    const struct {
        std::string query;
        std::vector<std::string> amounts;
    } cases[] = {
        {"&Page=0&PageSize=2", {"5", "4"}},
        {"&Page=1&PageSize=2", {"3", "2"}},
        {"&Page=2&PageSize=2", {"1", "600"}},
        {"&Page=3&PageSize=2", {}},
        {"&PageSize=4", {"5", "4", "3", "2"}},
        {"&Page=-1&PageSize=x", {"5", "4", "3", "2", "1", "600"}},
        // By kind: the bonus grants are game entries, the welcome gold a deposit.
        {"&Type=1&PageSize=3", {"5", "4", "3"}},
        {"&Type=1&Page=1&PageSize=3", {"2", "1"}},
        {"&Type=2", {"600"}},
        {"&Type=3", {}},
        {"&Type=0&PageSize=1", {"5"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> amounts;
        for (const auto& entry : page(c.query))
            amounts.push_back(entry["amount"]);
        EXPECT_EQ(amounts, c.amounts) << c.query;
    }
}

TEST_F(HttpTest, UploadAcceptsOnlySmallPngOrJpeg) {
    struct Case {
        std::string name;
        std::string image;
        std::string avatar;
        int status;
    };
    // Order matters here: the avatar is the last accepted entry, and the photo check after the
    // loop relies on that. Input that cannot be decoded or an avatar name that is not known gives
    // 400, decoded bytes that are no acceptable picture 415, and too many bytes 413. The oversized
    // entry starts like a JPEG so that its size, not its type, is what gets it refused.
    const std::vector<Case> cases = {
        {"png", Base64(kPng), "", 200},
        {"jpeg", Base64(kJpeg), "", 200},
        // Whatever follows the picture's own data is not stored.
        {"png then html", Base64(kPng + kHtml), "", 200},
        {"jpeg then html", Base64(kJpeg + kHtml), "", 200},
        {"png signature then html", Base64(kPng.substr(0, 8) + kHtml), "", 415},
        {"jpeg marker then html", Base64(kJpeg.substr(0, 4) + kHtml), "", 415},
        {"cut-off png", Base64(kPng.substr(0, kPng.size() - 16)), "", 415},
        {"cut-off jpeg", Base64(kJpeg.substr(0, kJpeg.size() / 2)), "", 415},
        {"too many pixels", Base64(EncodePng(Gradient(2049, 1, 4))), "", 415},
        {"avatar", "", "avatar_3.png", 200},
        {"unknown avatar", "", "../../korvani.db", 400},
        {"gif", Base64("GIF89a" + std::string(64, 'x')), "", 415},
        {"not base64", "!!!not base64!!!", "", 400},
        {"too large", Base64(std::string("\xFF\xD8\xFF", 3) + std::string((2u << 20) + 1, 'x')), "",
         413},
    };
    for (const auto& c : cases) {
        auto r = Upload(c.image, c.avatar, a.token);
        EXPECT_EQ(r.status, c.status) << c.name << " " << r.body.substr(0, 200);
        json j = r.Json();
        EXPECT_EQ(j["status"].get<bool>(), c.status == 200) << c.name;
        // An avatar choice stores no file, so there is nothing to fetch for it.
        if (c.status == 200 && c.avatar.empty()) {
            const std::string pic = j["picUrl"];
            // 32 characters of name plus a four-character extension.
            EXPECT_EQ(pic.size(), 36u);
            auto got = h->Get("/uploads/profile/" + pic);
            EXPECT_EQ(got.status, 200);
            // The expected format comes from the case's name, so an accepted PNG case must have a
            // name starting with "png".
            const bool png = c.name.rfind("png", 0) == 0;
            EXPECT_EQ(got.content_type, png ? "image/png" : "image/jpeg");
            EXPECT_EQ(pic.substr(32), png ? ".png" : ".jpg");
            EXPECT_EQ(got.body.find("<script"), std::string::npos) << c.name;
            // The stored file is a picture of what was sent.
            Pixels served;
            PictureFormat format;
            std::string error;
            ASSERT_TRUE(DecodePicture(got.body, {}, format, served, error)) << c.name << error;
            EXPECT_EQ(served.width, png ? 8 : 16);
            // PNG is lossless, so its pixels must match exactly. JPEG changes them slightly, which
            // leaves its width as the thing to compare.
            if (png) {
                EXPECT_EQ(served.data, Gradient(8, 8, 4).data) << c.name;
            }
            // Read over a raw socket to see the header lines themselves. Without nosniff a browser
            // may guess a type from the content instead of using the declared one.
            RawConnection raw(h->port);
            raw.Send("GET /uploads/profile/" + pic + " HTTP/1.1\r\nHost: x\r\n\r\n");
            EXPECT_NE(raw.Read(5000).find("X-Content-Type-Options: nosniff"), std::string::npos);
        }
    }
    // Every case after the avatar was refused, so this also shows that a refused upload leaves the
    // photo as it was.
    EXPECT_EQ(h->Rpc("getuserdata", {}, a)["Data"]["photo"], "avatar_3.png");
    EXPECT_EQ(Upload(Base64(kPng), "", "").status, 401);
    auto other =
        h->PostForm("/api/UploadProfilePic", "Image=&AvtarName=avatar_1.png&UserId=" + a.user_id,
                    "application/x-www-form-urlencoded", b.token);
    EXPECT_EQ(other.status, 403);

    // A multipart form, as a phone's form upload sends it.
    const std::string boundary = "XyZ";
    // Each part has a blank line between its headers and its value, and the last boundary ends in
    // two more dashes. The Base64 goes in as it is, because multipart values are not
    // percent-encoded. The empty AvtarName part must count as no avatar chosen.
    const std::string body =
        "--XyZ\r\nContent-Disposition: form-data; name=\"Image\"\r\n\r\n" + Base64(kPng) +
        "\r\n--XyZ\r\nContent-Disposition: form-data; name=\"AvtarName\"\r\n\r\n\r\n--XyZ\r\n"
        "Content-Disposition: form-data; name=\"UserId\"\r\n\r\n" +
        a.user_id + "\r\n--XyZ--\r\n";
    auto multi =
        h->PostForm("/api/UploadProfilePic", body, "multipart/form-data; boundary=XyZ", a.token);
    EXPECT_EQ(multi.status, 200) << multi.body;

    // Dot segments, the same ones percent-encoded, a name that is no picture and no name at all
    // get the same 404.
    for (const char* bad :
         {"/uploads/profile/../korvani.db", "/uploads/profile/%2e%2e%2fkorvani.db",
          "/uploads/profile/korvani.db", "/uploads/profile/"}) {
        EXPECT_EQ(h->Get(bad).status, 404) << bad;
    }
}

}  // namespace
}  // namespace korvani::api::test
