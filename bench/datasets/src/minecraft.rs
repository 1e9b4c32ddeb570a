//! `minecraft_savedata`: 500 players of a game's save file.

use bytecheck::CheckBytes;

use crate::rng::Rng;

/// The number of players the benchmark uses.
pub const PLAYERS: usize = 500;

/// The derives of every owned type of the set.
macro_rules! owned {
    ($($item:item)*) => {$(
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
        $item
    )*};
}

/// The derives of the borrowing twins.
macro_rules! borrowed {
    ($($item:item)*) => {$(
        #[derive(
            Debug,
            Clone,
            PartialEq,
            kestrum::Encode,
            kestrum::BorrowDecode,
            serde::Serialize,
            serde::Deserialize,
        )]
        $item
    )*};
}

owned! {
    #[derive(Copy)]
    pub enum GameType {
        Survival,
        Creative,
        Adventure,
        Spectator,
    }

    pub struct Item {
        pub count: i8,
        pub slot: u8,
        pub id: String,
    }

    pub struct Abilities {
        pub walk_speed: f32,
        pub fly_speed: f32,
        pub may_fly: bool,
        pub flying: bool,
        pub invulnerable: bool,
        pub may_build: bool,
        pub instabuild: bool,
    }

    pub struct Entity {
        pub id: String,
        pub pos: (f64, f64, f64),
        pub motion: (f64, f64, f64),
        pub rotation: (f32, f32),
        pub fall_distance: f32,
        pub fire: u16,
        pub air: u16,
        pub on_ground: bool,
        pub no_gravity: bool,
        pub invulnerable: bool,
        pub portal_cooldown: i32,
        pub uuid: [u32; 4],
        pub custom_name: Option<String>,
        pub custom_name_visible: bool,
        pub silent: bool,
        pub glowing: bool,
    }

    pub struct RecipeBook {
        pub recipes: Vec<String>,
        pub to_be_displayed: Vec<String>,
        pub is_filtering_craftable: bool,
        pub is_gui_open: bool,
        pub is_furnace_filtering_craftable: bool,
        pub is_furnace_gui_open: bool,
        pub is_blasting_furnace_filtering_craftable: bool,
        pub is_blasting_furnace_gui_open: bool,
        pub is_smoker_filtering_craftable: bool,
        pub is_smoker_gui_open: bool,
    }

    pub struct Player {
        pub game_type: GameType,
        pub previous_game_type: GameType,
        pub score: i64,
        pub dimension: String,
        pub selected_item_slot: u32,
        pub selected_item: Item,
        pub spawn_dimension: Option<String>,
        pub spawn_x: i64,
        pub spawn_y: i64,
        pub spawn_z: i64,
        pub spawn_forced: Option<bool>,
        pub sleep_timer: u16,
        pub food_exhaustion_level: f32,
        pub food_saturation_level: f32,
        pub food_tick_timer: u32,
        pub xp_level: u32,
        pub xp_p: f32,
        pub xp_total: i32,
        pub xp_seed: i32,
        pub inventory: Vec<Item>,
        pub ender_items: Vec<Item>,
        pub abilities: Abilities,
        pub entered_nether_position: Option<(f64, f64, f64)>,
        pub root_vehicle: Option<([u32; 4], Entity)>,
        pub shoulder_entity_left: Option<Entity>,
        pub shoulder_entity_right: Option<Entity>,
        pub seen_credits: bool,
        pub recipe_book: RecipeBook,
    }

    pub struct Players {
        pub players: Vec<Player>,
    }
}

borrowed! {
    pub struct ItemBorrowed<'a> {
        pub count: i8,
        pub slot: u8,
        pub id: &'a str,
    }

    pub struct EntityBorrowed<'a> {
        pub id: &'a str,
        pub pos: (f64, f64, f64),
        pub motion: (f64, f64, f64),
        pub rotation: (f32, f32),
        pub fall_distance: f32,
        pub fire: u16,
        pub air: u16,
        pub on_ground: bool,
        pub no_gravity: bool,
        pub invulnerable: bool,
        pub portal_cooldown: i32,
        pub uuid: [u32; 4],
        #[serde(borrow)]
        pub custom_name: Option<&'a str>,
        pub custom_name_visible: bool,
        pub silent: bool,
        pub glowing: bool,
    }

    pub struct RecipeBookBorrowed<'a> {
        #[serde(borrow)]
        pub recipes: Vec<&'a str>,
        #[serde(borrow)]
        pub to_be_displayed: Vec<&'a str>,
        pub is_filtering_craftable: bool,
        pub is_gui_open: bool,
        pub is_furnace_filtering_craftable: bool,
        pub is_furnace_gui_open: bool,
        pub is_blasting_furnace_filtering_craftable: bool,
        pub is_blasting_furnace_gui_open: bool,
        pub is_smoker_filtering_craftable: bool,
        pub is_smoker_gui_open: bool,
    }

    pub struct PlayerBorrowed<'a> {
        pub game_type: GameType,
        pub previous_game_type: GameType,
        pub score: i64,
        pub dimension: &'a str,
        pub selected_item_slot: u32,
        #[serde(borrow)]
        pub selected_item: ItemBorrowed<'a>,
        #[serde(borrow)]
        pub spawn_dimension: Option<&'a str>,
        pub spawn_x: i64,
        pub spawn_y: i64,
        pub spawn_z: i64,
        pub spawn_forced: Option<bool>,
        pub sleep_timer: u16,
        pub food_exhaustion_level: f32,
        pub food_saturation_level: f32,
        pub food_tick_timer: u32,
        pub xp_level: u32,
        pub xp_p: f32,
        pub xp_total: i32,
        pub xp_seed: i32,
        #[serde(borrow)]
        pub inventory: Vec<ItemBorrowed<'a>>,
        #[serde(borrow)]
        pub ender_items: Vec<ItemBorrowed<'a>>,
        pub abilities: Abilities,
        pub entered_nether_position: Option<(f64, f64, f64)>,
        #[serde(borrow)]
        pub root_vehicle: Option<([u32; 4], EntityBorrowed<'a>)>,
        #[serde(borrow)]
        pub shoulder_entity_left: Option<EntityBorrowed<'a>>,
        #[serde(borrow)]
        pub shoulder_entity_right: Option<EntityBorrowed<'a>>,
        pub seen_credits: bool,
        #[serde(borrow)]
        pub recipe_book: RecipeBookBorrowed<'a>,
    }

    pub struct PlayersBorrowed<'a> {
        #[serde(borrow)]
        pub players: Vec<PlayerBorrowed<'a>>,
    }
}

impl Item {
    fn borrowed(&self) -> ItemBorrowed<'_> {
        ItemBorrowed {
            count: self.count,
            slot: self.slot,
            id: &self.id,
        }
    }
}

impl Entity {
    fn borrowed(&self) -> EntityBorrowed<'_> {
        EntityBorrowed {
            id: &self.id,
            pos: self.pos,
            motion: self.motion,
            rotation: self.rotation,
            fall_distance: self.fall_distance,
            fire: self.fire,
            air: self.air,
            on_ground: self.on_ground,
            no_gravity: self.no_gravity,
            invulnerable: self.invulnerable,
            portal_cooldown: self.portal_cooldown,
            uuid: self.uuid,
            custom_name: self.custom_name.as_deref(),
            custom_name_visible: self.custom_name_visible,
            silent: self.silent,
            glowing: self.glowing,
        }
    }
}

fn strs(strings: &[String]) -> Vec<&str> {
    strings.iter().map(String::as_str).collect()
}

impl Players {
    /// The borrowing twin of `self`, pointing into its strings.
    pub fn borrowed(&self) -> PlayersBorrowed<'_> {
        PlayersBorrowed {
            players: self.players.iter().map(Player::borrowed).collect(),
        }
    }
}

impl Player {
    fn borrowed(&self) -> PlayerBorrowed<'_> {
        let book = &self.recipe_book;
        PlayerBorrowed {
            game_type: self.game_type,
            previous_game_type: self.previous_game_type,
            score: self.score,
            dimension: &self.dimension,
            selected_item_slot: self.selected_item_slot,
            selected_item: self.selected_item.borrowed(),
            spawn_dimension: self.spawn_dimension.as_deref(),
            spawn_x: self.spawn_x,
            spawn_y: self.spawn_y,
            spawn_z: self.spawn_z,
            spawn_forced: self.spawn_forced,
            sleep_timer: self.sleep_timer,
            food_exhaustion_level: self.food_exhaustion_level,
            food_saturation_level: self.food_saturation_level,
            food_tick_timer: self.food_tick_timer,
            xp_level: self.xp_level,
            xp_p: self.xp_p,
            xp_total: self.xp_total,
            xp_seed: self.xp_seed,
            inventory: self.inventory.iter().map(Item::borrowed).collect(),
            ender_items: self.ender_items.iter().map(Item::borrowed).collect(),
            abilities: self.abilities.clone(),
            entered_nether_position: self.entered_nether_position,
            root_vehicle: self
                .root_vehicle
                .as_ref()
                .map(|(uuid, entity)| (*uuid, entity.borrowed())),
            shoulder_entity_left: self.shoulder_entity_left.as_ref().map(Entity::borrowed),
            shoulder_entity_right: self.shoulder_entity_right.as_ref().map(Entity::borrowed),
            seen_credits: self.seen_credits,
            recipe_book: RecipeBookBorrowed {
                recipes: strs(&book.recipes),
                to_be_displayed: strs(&book.to_be_displayed),
                is_filtering_craftable: book.is_filtering_craftable,
                is_gui_open: book.is_gui_open,
                is_furnace_filtering_craftable: book.is_furnace_filtering_craftable,
                is_furnace_gui_open: book.is_furnace_gui_open,
                is_blasting_furnace_filtering_craftable: book
                    .is_blasting_furnace_filtering_craftable,
                is_blasting_furnace_gui_open: book.is_blasting_furnace_gui_open,
                is_smoker_filtering_craftable: book.is_smoker_filtering_craftable,
                is_smoker_gui_open: book.is_smoker_gui_open,
            },
        }
    }
}

/// A string of 8 to 80 random letters.
fn name(rng: &mut Rng) -> String {
    let len = rng.len(8, 80);
    rng.letters(len)
}

fn game_type(rng: &mut Rng) -> GameType {
    rng.pick(&[
        GameType::Survival,
        GameType::Creative,
        GameType::Adventure,
        GameType::Spectator,
    ])
}

fn item(rng: &mut Rng) -> Item {
    Item {
        count: rng.between(1, 64) as i8,
        slot: rng.between(0, 35) as u8,
        id: name(rng),
    }
}

fn items(rng: &mut Rng, most: usize) -> Vec<Item> {
    let len = rng.len(0, most);
    (0..len).map(|_| item(rng)).collect()
}

fn triple(rng: &mut Rng) -> (f64, f64, f64) {
    (
        rng.f64_in(-1e4, 1e4),
        rng.f64_in(-1e4, 1e4),
        rng.f64_in(-1e4, 1e4),
    )
}

fn uuid(rng: &mut Rng) -> [u32; 4] {
    [0; 4].map(|_: u32| rng.next_u64() as u32)
}

fn entity(rng: &mut Rng) -> Entity {
    Entity {
        id: name(rng),
        pos: triple(rng),
        motion: triple(rng),
        rotation: (rng.f32_in(0.0, 360.0), rng.f32_in(-90.0, 90.0)),
        fall_distance: rng.f32_in(0.0, 100.0),
        fire: rng.between(0, u16::MAX.into()) as u16,
        air: rng.between(0, 300) as u16,
        on_ground: rng.bool(),
        no_gravity: rng.bool(),
        invulnerable: rng.bool(),
        portal_cooldown: rng.between(0, 1000) as i32,
        uuid: uuid(rng),
        custom_name: rng.option(name),
        custom_name_visible: rng.bool(),
        silent: rng.bool(),
        glowing: rng.bool(),
    }
}

fn names(rng: &mut Rng, most: usize) -> Vec<String> {
    let len = rng.len(0, most);
    (0..len).map(|_| name(rng)).collect()
}

fn recipe_book(rng: &mut Rng) -> RecipeBook {
    RecipeBook {
        recipes: names(rng, 100),
        to_be_displayed: names(rng, 100),
        is_filtering_craftable: rng.bool(),
        is_gui_open: rng.bool(),
        is_furnace_filtering_craftable: rng.bool(),
        is_furnace_gui_open: rng.bool(),
        is_blasting_furnace_filtering_craftable: rng.bool(),
        is_blasting_furnace_gui_open: rng.bool(),
        is_smoker_filtering_craftable: rng.bool(),
        is_smoker_gui_open: rng.bool(),
    }
}

fn player(rng: &mut Rng) -> Player {
    Player {
        game_type: game_type(rng),
        previous_game_type: game_type(rng),
        score: rng.between(0, 1 << 40) as i64,
        dimension: name(rng),
        selected_item_slot: rng.between(0, 35) as u32,
        selected_item: item(rng),
        spawn_dimension: rng.option(name),
        spawn_x: rng.between(0, 2_000_000) as i64 - 1_000_000,
        spawn_y: rng.between(0, 255) as i64,
        spawn_z: rng.between(0, 2_000_000) as i64 - 1_000_000,
        spawn_forced: rng.option(Rng::bool),
        sleep_timer: rng.between(0, 100) as u16,
        food_exhaustion_level: rng.f32_in(0.0, 4.0),
        food_saturation_level: rng.f32_in(0.0, 20.0),
        food_tick_timer: rng.between(0, 80) as u32,
        xp_level: rng.between(0, 1000) as u32,
        xp_p: rng.unit_f32(),
        xp_total: rng.between(0, 1 << 20) as i32,
        xp_seed: rng.next_u64() as i32,
        inventory: items(rng, 36),
        ender_items: items(rng, 27),
        abilities: Abilities {
            walk_speed: rng.f32_in(0.0, 1.0),
            fly_speed: rng.f32_in(0.0, 1.0),
            may_fly: rng.bool(),
            flying: rng.bool(),
            invulnerable: rng.bool(),
            may_build: rng.bool(),
            instabuild: rng.bool(),
        },
        entered_nether_position: rng.option(triple),
        root_vehicle: rng.option(|rng| (uuid(rng), entity(rng))),
        shoulder_entity_left: rng.option(entity),
        shoulder_entity_right: rng.option(entity),
        seen_credits: rng.bool(),
        recipe_book: recipe_book(rng),
    }
}

/// `players` players drawn from `rng`.
pub fn generate(rng: &mut Rng, players: usize) -> Players {
    Players {
        players: (0..players).map(|_| player(rng)).collect(),
    }
}
