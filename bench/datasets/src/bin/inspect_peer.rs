//! For `bench/inspect.sh`: writes kestrum's bytes of the mesh and
//! minecraft_savedata sets into a directory, and times what a user writes
//! without the inspector to look inside them: a program that decodes the
//! bytes and prints the value with `{:#?}`. Prints one line a set: its
//! name, its file, and the best of three runs in seconds.

use std::io::Write;
use std::time::Instant;

use kestrum_datasets::DataSets;

/// The best of three runs of decoding `bytes` as `T` and printing it.
fn decode_and_print<T: kestrum::Decode + std::fmt::Debug>(bytes: &[u8]) -> f64 {
    let mut best = f64::MAX;
    for _ in 0..3 {
        let start = Instant::now();
        let (value, _): (T, usize) = kestrum::decode_from_slice(bytes, ()).unwrap();
        let mut out = std::io::BufWriter::new(std::io::sink());
        writeln!(out, "{:#?}", value).unwrap();
        out.flush().unwrap();
        best = best.min(start.elapsed().as_secs_f64());
    }
    best
}

fn main() {
    let dir = std::env::args().nth(1).expect("usage: inspect_peer DIR");
    let sets = DataSets::generate();
    let mesh = format!("{}/mesh.kestrum", dir);
    let minecraft = format!("{}/minecraft_savedata.kestrum", dir);
    std::fs::write(&mesh, &sets.mesh.kestrum).unwrap();
    std::fs::write(&minecraft, &sets.minecraft.kestrum).unwrap();
    let mesh_time = decode_and_print::<kestrum_datasets::mesh::Mesh>(&sets.mesh.kestrum);
    println!("mesh {} {:.3}", mesh, mesh_time);
    let minecraft_time =
        decode_and_print::<kestrum_datasets::minecraft::Players>(&sets.minecraft.kestrum);
    println!("minecraft_savedata {} {:.3}", minecraft, minecraft_time);
}
