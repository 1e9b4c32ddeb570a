//! `mesh`: 125,000 triangles, 6 MB of `f32`s.

use bytecheck::CheckBytes;

use crate::rng::Rng;

/// The number of triangles the benchmark uses.
pub const TRIANGLES: usize = 125_000;

#[derive(
    Debug,
    Clone,
    Copy,
    PartialEq,
    kestrum::Encode,
    kestrum::Decode,
    serde::Serialize,
    serde::Deserialize,
    rkyv::Archive,
    rkyv::Serialize,
    rkyv::Deserialize,
)]
#[archive_attr(derive(CheckBytes))]
pub struct Vector3 {
    pub x: f32,
    pub y: f32,
    pub z: f32,
}

#[derive(
    Debug,
    Clone,
    Copy,
    PartialEq,
    kestrum::Encode,
    kestrum::Decode,
    serde::Serialize,
    serde::Deserialize,
    rkyv::Archive,
    rkyv::Serialize,
    rkyv::Deserialize,
)]
#[archive_attr(derive(CheckBytes))]
pub struct Triangle {
    pub v0: Vector3,
    pub v1: Vector3,
    pub v2: Vector3,
    pub normal: Vector3,
}

#[derive(
    Debug,
    Clone,
    PartialEq,
    kestrum::Encode,
    kestrum::Decode,
    serde::Serialize,
    serde::Deserialize,
    rkyv::Archive,
    rkyv::Serialize,
    rkyv::Deserialize,
)]
#[archive_attr(derive(CheckBytes))]
pub struct Mesh {
    pub triangles: Vec<Triangle>,
}

fn point(rng: &mut Rng) -> Vector3 {
    Vector3 {
        x: rng.f32_in(-100.0, 100.0),
        y: rng.f32_in(-100.0, 100.0),
        z: rng.f32_in(-100.0, 100.0),
    }
}

/// The unit normal of the triangle `v0 v1 v2`, or zero for a degenerate one.
fn normal(v0: Vector3, v1: Vector3, v2: Vector3) -> Vector3 {
    let (ax, ay, az) = (v1.x - v0.x, v1.y - v0.y, v1.z - v0.z);
    let (bx, by, bz) = (v2.x - v0.x, v2.y - v0.y, v2.z - v0.z);
    let (x, y, z) = (ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx);
    let length = (x * x + y * y + z * z).sqrt();
    if length == 0.0 {
        return Vector3 {
            x: 0.0,
            y: 0.0,
            z: 0.0,
        };
    }
    Vector3 {
        x: x / length,
        y: y / length,
        z: z / length,
    }
}

/// `triangles` random triangles with their normals, drawn from `rng`.
pub fn generate(rng: &mut Rng, triangles: usize) -> Mesh {
    Mesh {
        triangles: (0..triangles)
            .map(|_| {
                let (v0, v1, v2) = (point(rng), point(rng), point(rng));
                Triangle {
                    v0,
                    v1,
                    v2,
                    normal: normal(v0, v1, v2),
                }
            })
            .collect(),
    }
}
