//! Encodes a few values of everyday types with the derived impls, prints
//! their bytes and reads them back.

use kestrum::{BorrowDecode, Decode, Encode};

#[derive(Encode, Decode, Debug, PartialEq, Clone, Copy)]
enum Currency {
    Eur,
    Usd,
    Jpy,
}

#[derive(Encode, Decode, Debug, PartialEq, Clone, Copy)]
struct Money {
    /// In the currency's smallest unit (cents, yen).
    amount: i64,
    currency: Currency,
}

#[derive(Encode, Decode, Debug, PartialEq)]
struct LineItem {
    sku: String,
    quantity: u32,
    unit_price: Money,
}

#[derive(Encode, Decode, Debug, PartialEq)]
enum Status {
    Pending,
    Shipped { carrier: String, tracking: String },
    Cancelled(String),
}

#[derive(Encode, Decode, Debug, PartialEq)]
struct Order {
    id: u64,
    customer: String,
    items: Vec<LineItem>,
    status: Status,
    note: Option<String>,
}

#[derive(Encode, Decode, Debug, PartialEq, Clone, Copy)]
enum Level {
    Debug,
    Info,
    Warn,
}

/// A log record that borrows its text from the buffer it is read from.
#[derive(Encode, BorrowDecode, Debug, PartialEq)]
struct LogLine<'a> {
    level: Level,
    target: &'a str,
    message: &'a str,
}

fn hex(bytes: &[u8]) -> String {
    let digits: Vec<String> = bytes.iter().map(|b| format!("{:02x}", b)).collect();
    digits.join(" ")
}

/// Encodes `value`, prints it, decodes it back and checks it is the same.
fn show<T>(name: &str, value: &T)
where
    T: Encode + Decode + PartialEq + std::fmt::Debug,
{
    let bytes = kestrum::encode_to_vec(value).expect("encoding to memory cannot fail");
    println!("{} ({} bytes): {}", name, bytes.len(), hex(&bytes));
    let (decoded, read): (T, usize) =
        kestrum::decode_from_slice(&bytes, ()).expect("the bytes were just written");
    assert_eq!(read, bytes.len());
    assert_eq!(&decoded, value);
    println!("  decoded: {:?}", decoded);
}

fn main() {
    let price = Money {
        amount: 1999,
        currency: Currency::Eur,
    };
    show("money", &price);

    let order = Order {
        id: 42,
        customer: "Ada".to_string(),
        items: vec![
            LineItem {
                sku: "KB-01".to_string(),
                quantity: 2,
                unit_price: price,
            },
            LineItem {
                sku: "CBL".to_string(),
                quantity: 1,
                unit_price: Money {
                    amount: 500,
                    currency: Currency::Usd,
                },
            },
        ],
        status: Status::Shipped {
            carrier: "DHL".to_string(),
            tracking: "JD0123".to_string(),
        },
        note: None,
    };
    show("order", &order);
    show("cancelled", &Status::Cancelled("out of stock".to_string()));
    show("yen", &Currency::Jpy);
    show("levels", &[Level::Debug, Level::Info, Level::Warn]);

    let line = LogLine {
        level: Level::Warn,
        target: "net",
        message: "retrying",
    };
    let bytes = kestrum::encode_to_vec(&line).expect("encoding to memory cannot fail");
    println!("log line ({} bytes): {}", bytes.len(), hex(&bytes));
    let (decoded, _): (LogLine<'_>, usize) =
        kestrum::borrow_decode_from_slice(&bytes, ()).expect("the bytes were just written");
    assert_eq!(decoded, line);
    // Borrowed, not copied: the text points into `bytes`.
    assert!(bytes.as_ptr_range().contains(&decoded.message.as_ptr()));
    println!("  decoded without copying: {:?}", decoded);

    // Bytes that name no variant are an error, not a panic.
    let unknown = [7, 0, 0, 0];
    let error = kestrum::decode_from_slice::<Level, _>(&unknown, ()).unwrap_err();
    println!("bytes {}: {}", hex(&unknown), error);
}
